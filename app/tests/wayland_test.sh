#!/usr/bin/env bash
# The program as a native Wayland client, in weston's headless compositor: the window maps with
# its exact title and its menu opens (wayland_window_test), and the real program, stopped by
# SIGTERM, saves its nine files. Exits 77 (skipped) where weston or Qt's Wayland plug-in is
# missing.
# Usage: wayland_test.sh KELMARUND WAYLAND_WINDOW_TEST QT_PLUGIN_DIR
set -euo pipefail
program=$1
window_test=$2
plugins=$3

if ! command -v weston >/dev/null 2>&1; then
    echo "weston is not installed: skipped"
    exit 77
fi
if ! compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null; then
    echo "Qt's Wayland plug-in (qt6-wayland) is not installed: skipped"
    exit 77
fi

work=$(mktemp -d)
weston_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A compositor of our own: its own runtime folder and a socket name no other run uses.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=kelmarund-test-$$-$RANDOM
weston --backend=headless-backend.so --use-pixman --no-config --idle-time=0 \
    --socket="$socket" >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log"; exit 1; }
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start"; cat "$work/weston.log"; exit 1; }

export WAYLAND_DISPLAY=$socket
unset DISPLAY
# Under AddressSanitizer: the Wayland client library and Qt's Wayland plug-in leave a few
# allocations at exit that are theirs; the window's own code is leak-checked offscreen by
# tform1_test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
QT_QPA_PLATFORM=wayland "$window_test"

# The program chooses the Wayland plug-in itself. A copy in a folder of its own keeps its files
# there. WAYLAND_DEBUG logs the requests the program sends, its title among them.
mkdir "$work/app"
cp "$program" "$work/app/"
env -u QT_QPA_PLATFORM WAYLAND_DEBUG=client "$work/app/$(basename "$program")" \
    >"$work/program.log" 2>&1 &
program_pid=$!
title='set_title("Kelmarund (буксировка) - Telkiva")'
for _ in $(seq 200); do
    # Mapped: the title is set and the compositor's first configure is acknowledged.
    if grep -aqF "$title" "$work/program.log" && grep -aq 'ack_configure' "$work/program.log"; then
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -aqF "$title" "$work/program.log" || ! grep -aq 'ack_configure' "$work/program.log"; then
    echo "the window did not map with its title"
    grep -av '^\[' "$work/program.log" | tail -20
    exit 1
fi
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
if [ "$status" -ne 0 ]; then
    echo "the program ended with status $status after SIGTERM"
    grep -av '^\[' "$work/program.log" | tail -20
    exit 1
fi
missing=0
for file in wKelmarund.ini '~0.col' '~1.col' '~2.col' '~3.col' '~4.col' '~5.col' '~6.col' '~7.col'; do
    [ -f "$work/app/$file" ] || { echo "not saved: $file"; missing=1; }
done
exit "$missing"

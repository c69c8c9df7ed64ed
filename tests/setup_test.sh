#!/usr/bin/env bash
# Runs scripts/setup against stand-ins for dpkg-query, apt-get, id and sudo: which package states
# count as installed, what a user who can neither be root nor use sudo is told, and an install
# that waits for another apt-get's lock on the package lists.
set -uo pipefail
setup=$(realpath "$(dirname "$0")/../scripts/setup")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAILED: $*"
    failed=1
}

# The stand-ins. dpkg-query gives each package the state named in $work/states ("installed" when
# not named there); apt-get logs its arguments, fails "update" while $work/locked holds a count
# above 0, and offers one 60 MB archive to download.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
for p in "${@:3}"; do
    echo "$p $(awk -v p="$p" '$1 == p {print $2}' "$WORK/states" | grep . || echo installed)"
done
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$WORK/apt.log"
case " $* " in
*" update "*)
    n=$(cat "$WORK/locked" 2>/dev/null || echo 0)
    if ((n > 0)); then
        echo $((n - 1)) >"$WORK/locked"
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
        exit 100
    fi ;;
*" --print-uris "*) echo "'http://deb.example/g.deb' g.deb 60000000 SHA256:00" ;;
esac
EOF
cat >"$work/bin/id" <<'EOF'
#!/usr/bin/env bash
echo "$UID_SEEN"
EOF
# A sudo that refuses this user, as Debian's does for one outside the sudo group.
cat >"$work/bin/sudo" <<'EOF'
#!/usr/bin/env bash
echo "Sorry, user $USER may not run sudo on this host." >&2
exit 1
EOF
chmod +x "$work/bin/"*
export WORK=$work PATH="$work/bin:$PATH"

# run UID ARGS...: scripts/setup as that user, its output in $work/out.
run() {
    : >"$work/apt.log"
    UID_SEEN=$1 "$setup" "${@:2}" >"$work/out" 2>&1
}

# A package whose triggers wait for another install is there to build with; one that dpkg left
# half-way is not.
while read -r state want; do
    printf 'g++ %s\n' "$state" >"$work/states"
    run 0 --check run
    rc=$?
    [ "$rc" -eq "$want" ] || fail "g++ $state: --check gives $rc, not $want"
done <<'EOF'
installed 0
triggers-pending 0
triggers-awaited 0
half-configured 1
unpacked 1
half-installed 1
config-files 1
not-installed 1
EOF

# Only the group asked for is looked at: a test tool missing does not hold up scripts/run.
printf 'lintian not-installed\n' >"$work/states"
run 0 --check run || fail "a missing test tool counts against scripts/run"
run 0 --check && fail "a missing test tool is not seen by scripts/test"

# No root, and a sudo that refuses: one message with the command to run as root, nothing else.
printf 'qt6-base-dev not-installed\nlintian not-installed\n' >"$work/states"
run 1000 && fail "a user who cannot install gets exit status 0"
grep -Fqx "    su -c 'apt-get update && apt-get install -y --no-install-recommends qt6-base-dev lintian'" \
    "$work/out" || fail "no command to run as root: $(cat "$work/out")"
grep -q '^Installing' "$work/out" && fail "says it installs what it cannot"
[ -s "$work/apt.log" ] && fail "ran apt-get for a user who cannot install"

# Root, while another apt-get holds the package lists: waits, says the download size, and installs
# only what is missing, waiting for dpkg's lock too.
printf 'cmake triggers-pending\nqt6-base-dev not-installed\n' >"$work/states"
echo 1 >"$work/locked"
run 0 run || fail "the install failed: $(cat "$work/out")"
grep -q '^Waiting for another apt-get' "$work/out" || fail "no word of the wait"
grep -q '60 MB to download' "$work/out" || fail "no download size"
grep -Eqx 'apt-get -o DPkg::Lock::Timeout=[0-9]+ install -y --no-install-recommends qt6-base-dev' \
    "$work/apt.log" || fail "not the install asked for: $(cat "$work/apt.log")"
[ "$(grep -c ' update' "$work/apt.log")" -eq 2 ] || fail "the update was not tried again"

((failed == 0)) && echo "scripts/setup: ok"
exit "$failed"

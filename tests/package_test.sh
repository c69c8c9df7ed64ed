#!/usr/bin/env bash
# Checks the Debian package that scripts/package built: its control data and files, their owners
# and modes, the validators of the menu entry and the AppStream metadata, lintian, a start of the
# unpacked program on the offscreen platform that closes its window and leaves the nine files in
# the user's data folder, and a second build under another umask that must give the same package
# byte for byte. Then runs the README's install commands on a copy of the tree into a DESTDIR.
# Usage: tests/package_test.sh build-package/kelmarund_VERSION_ARCH.deb
set -uo pipefail
deb=$(realpath "$1")
repo=$(realpath "$(dirname "$0")/..")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$deb")/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check NAME COMMAND...: runs the command, its output shown only when it fails.
check() {
    local name=$1 out
    shift
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "package: $name: ok"
    else
        failed=$((failed + 1))
        echo "package: $name FAILED"
        echo "$out" | sed 's/^/    /'
    fi
}

# has_lines FILE PATTERN...: every extended regular expression matches a whole line of FILE.
has_lines() {
    local file=$1 pattern ok=0
    shift
    for pattern in "$@"; do
        grep -Eqx -- "$pattern" "$file" || {
            echo "no line matches: $pattern"
            ok=1
        }
    done
    ((ok == 0)) || cat "$file"
    return "$ok"
}

control() {
    dpkg-deb --info "$deb" >"$work/info" &&
        has_lines "$work/info" " Package: kelmarund" " Version: ${version//./\\.}" \
            " Architecture: $(dpkg --print-architecture)" " Section: utils" " Priority: optional" \
            " Maintainer: Kelmarund developers <dev@kelmarund\.example>" \
            " Homepage: https://kelmarund\.example/" \
            " Description: fleet speed calculator for Vorlanthex players" \
            " Depends: .*libqt6widgets6 \(>= [0-9.]+\).*" " Depends: .*libqt6charts6 \(>= [0-9.]+\).*"
}

contents() {
    dpkg-deb --contents "$deb" | awk '{print $NF}' >"$work/contents" &&
        has_lines "$work/contents" ./usr/bin/kelmarund ./usr/share/applications/kelmarund\.desktop \
            ./usr/share/icons/hicolor/scalable/apps/kelmarund\.svg \
            ./usr/share/metainfo/example\.kelmarund\.Kelmarund\.metainfo\.xml \
            ./usr/share/doc/kelmarund/copyright ./usr/share/doc/kelmarund/changelog\.gz \
            ./usr/share/man/man1/kelmarund\.1\.gz ./usr/share/lintian/overrides/kelmarund
}

# The one version and release day of the build reach the package's changelog, the metadata's
# release and the manual page's footer.
version_everywhere() {
    local root=$work/root day
    day=$(sed -n 's/^set(KEL_RELEASE_DATE \(.*\))$/\1/p' "$repo/CMakeLists.txt")
    zcat "$root/usr/share/doc/kelmarund/changelog.gz" | head -1 | grep -Fx \
        "kelmarund ($version) unstable; urgency=medium" &&
        grep -F "<release version=\"$version\" date=\"$day\">" \
            "$root/usr/share/metainfo/example.kelmarund.Kelmarund.metainfo.xml" &&
        zcat "$root/usr/share/man/man1/kelmarund.1.gz" | head -1 |
        grep -Fx ".TH KELMARUND 1 \"$day\" \"Kelmarund $version\" \"User Commands\""
}

# desktop-file-validate exits 0 on warnings: any output fails the check.
desktop_entry() {
    local out
    out=$(desktop-file-validate "$work/root/usr/share/applications/kelmarund.desktop" 2>&1)
    [ -z "$out" ] || {
        echo "$out"
        return 1
    }
}

# Folders 0755, files 0644 or 0755 (the program), everything root's.
modes() {
    dpkg-deb --contents "$deb" |
        awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ || $2 != "root/root"' >"$work/odd"
    [ ! -s "$work/odd" ] || {
        cat "$work/odd"
        return 1
    }
}

# Info tags are shown; the ones judged harmless are overridden, with the reason, in
# packaging/lintian-overrides.
no_lintian_warning() {
    lintian --fail-on error,warning --display-info "$deb"
}

# The same commit built again, under a umask that takes every bit from group and others, gives
# the same bytes: time stamps from the commit, modes set by the build, not by the builder.
same_when_built_again() {
    cp "$deb" "$work/first.deb"
    (umask 077 && "$repo/scripts/package") >"$work/second.log" 2>&1 || {
        tail -n 40 "$work/second.log"
        return 1
    }
    cmp "$work/first.deb" "$deb" && return 0
    local d
    for d in "$work/first.deb" "$deb"; do
        echo "== $d"
        dpkg-deb --contents "$d"
        dpkg-deb --ctrl-tarfile "$d" | tar -xO ./md5sums
    done
    return 1
}

# The commands under "## Installing" in the README, as written, on a copy of the source tree,
# installed into a DESTDIR under a umask that would keep every folder to its owner.
readme_install() {
    local src=$work/src dest=$work/dest commands
    commands=$(awk '/^## / {on = ($0 == "## Installing")} on && /^    / {print substr($0, 5)}' \
        "$repo/README.md")
    [ -n "$commands" ] || {
        echo "no commands under ## Installing in README.md"
        return 1
    }
    mkdir "$src"
    tar -C "$repo" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf - || return 1
    (cd "$src" && umask 077 && export DESTDIR=$dest && bash -euo pipefail -c "$commands") \
        >"$work/install.log" 2>&1 || {
        echo "$commands"
        tail -n 40 "$work/install.log"
        return 1
    }
    (cd "$dest" && find . -type f -printf '%m %p\n' | sort) >"$work/installed"
    has_lines "$work/installed" "755 \./usr/local/bin/kelmarund" \
        "644 \./usr/local/share/applications/kelmarund\.desktop" \
        "644 \./usr/local/share/icons/hicolor/scalable/apps/kelmarund\.svg" \
        "644 \./usr/local/share/metainfo/example\.kelmarund\.Kelmarund\.metainfo\.xml" \
        "644 \./usr/local/share/man/man1/kelmarund\.1\.gz" \
        "644 \./usr/local/share/doc/kelmarund/copyright" \
        "644 \./usr/local/share/doc/kelmarund/changelog\.gz" || return 1
    [ "$(wc -l <"$work/installed")" -eq 7 ] || {
        echo "more than the seven files:"
        cat "$work/installed"
        return 1
    }
    (cd "$dest" && find . -mindepth 1 -type d ! -perm 755 -printf '%m %p\n') >"$work/odd"
    [ ! -s "$work/odd" ] || {
        echo "folders that are not 0755:"
        cat "$work/odd"
        return 1
    }
}

# Runs the menu entry's command from the unpacked tree as an installed copy would run, with HOME in
# the test's folder, closes the window with SIGTERM (which saves the table as the close button
# does) and looks where the nine files went.
start_and_close() {
    local root=$work/root home=$work/home pid exec_line
    mkdir -p "$home" "$work/runtime"
    chmod 700 "$work/runtime"
    # Started from the menu with no file: the launcher drops the field codes (%f).
    exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/kelmarund.desktop" |
        sed 's/ *%[fFuU]//g')
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$work/runtime" \
        PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen $exec_line &
    pid=$!
    # The program blocks the stop signals first thing; from then on a SIGTERM waits for the window.
    local mask
    for _ in $(seq 100); do
        mask=$(awk '/^SigBlk:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
        ((0x${mask:-0} & 1 << (15 - 1))) && break
        sleep 0.1
    done
    kill -TERM "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && {
        kill -KILL "$pid"
        echo "the window did not close within 10 s of SIGTERM"
    }
    wait "$pid" || {
        echo "the program ended with status $?"
        return 1
    }
    local dir=$home/.local/share/Kelmarund
    # The nine files, the user's lock file of the folder and the recovery file of the steps.
    ls -A "$dir" | sort >"$work/saved"
    printf '%s\n' wKelmarund.ini '~'{0..7}.col ".kelmarund-$(id -u).lock" .kelmarund.steps | sort |
        diff - "$work/saved" || return 1
    has_lines "$dir/wKelmarund.ini" $'RowCount=2\r' $'DateClose=.+\r' || return 1
    [ "$(ls -A "$root/usr/bin")" = kelmarund ] || {
        echo "written beside the program: $(ls -A "$root/usr/bin")"
        return 1
    }
}

check "control data and the Qt 6 widgets and charts dependencies" control
check "installed files" contents
dpkg -x "$deb" "$work/root"
check "one version and release day in changelog, metadata and manual page" version_everywhere
check "AppStream metadata validates" appstreamcli validate --no-net \
    "$work/root/usr/share/metainfo/example.kelmarund.Kelmarund.metainfo.xml"
check "menu entry validates" desktop_entry
check "folders 0755, files 0644 or 0755, all root's" modes
check "no lintian warning or error" no_lintian_warning
check "starts, closes and saves in ~/.local/share/Kelmarund" start_and_close
check "built again under umask 077: the same bytes" same_when_built_again
check "the README's install commands install the seven files" readme_install

echo "package: $passed passed, $failed failed"
((failed == 0))

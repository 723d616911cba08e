#!/usr/bin/env bash
# Without a display the real executable says so on standard error and ends
# with 1, before it touches the data folder, and never aborts with the
# toolkit's hint to reinstall: with no X server named, with one named that
# does not answer (in the environment and with -display), by default, in a
# Wayland session without a compositor, and on a platform the toolkit
# cannot load at all.
#   no_display_test.sh <confera>
set -u
confera=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A display number no X server listens on here.
silent=":$((700 + RANDOM % 200))"
while [ -e "/tmp/.X11-unix/X${silent#:}" ]; do silent=":$((700 + RANDOM % 200))"; done

# <name> <expected last line> <env assignments and arguments...>
check() {
    local name=$1 expected=$2
    shift 2
    local appdata="$work/$name"
    timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u CF_TEST_MODE \
        APPDATA="$appdata" "$@" >"$work/$name.out" 2>"$work/$name.err"
    local rc=$?
    [ "$rc" -eq 1 ] || { cat "$work/$name.err"; fail "$name: exited with $rc, not 1"; }
    [ "$(tail -n 1 "$work/$name.err")" = "$expected" ] \
        || { cat "$work/$name.err"; fail "$name: standard error does not end with \"$expected\""; }
    ! grep -q "Reinstalling" "$work/$name.err" || fail "$name: the toolkit's abort message came through"
    [ ! -s "$work/$name.out" ] || fail "$name: something was printed on standard output"
    [ ! -e "$appdata" ] || fail "$name: the data folder was touched"
    echo "ok: $name"
}

# Asked ahead, nothing but the one line.
only_line() {
    [ "$(cat "$work/$1.err")" = "confera: cannot open display" ] \
        || { cat "$work/$1.err"; fail "$1: more than the one line on standard error"; }
}

check no-display "confera: cannot open display" QT_QPA_PLATFORM=xcb "$confera"
only_line no-display
check silent-display "confera: cannot open display" QT_QPA_PLATFORM=xcb DISPLAY="$silent" "$confera"
only_line silent-display
check silent-display-option "confera: cannot open display" "$confera" -platform xcb -display "$silent"
only_line silent-display-option
check default-platform "confera: cannot open display" "$confera"
only_line default-platform
# Left to the toolkit, whose warnings say what failed.
check wayland-session "confera: cannot open display" XDG_SESSION_TYPE=wayland "$confera"
check unloadable-platform "confera: cannot open display" QT_QPA_PLATFORM=no-such-platform "$confera"
grep -q "no-such-platform" "$work/unloadable-platform.err" || fail "unloadable-platform: the toolkit's reason is missing"

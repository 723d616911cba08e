#!/usr/bin/env bash
# The real executable refuses an unknown option before it needs a display:
# with none at all it names the option on standard error and ends with 2.
#   unknown_option_test.sh <confera>
set -u
confera=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u CF_TEST_MODE APPDATA="$work/appdata" \
    timeout 30 "$confera" --bogus >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] || { cat "$work/err"; fail "confera --bogus exited with $rc, not 2"; }
printf "%s\n" "confera: unrecognized option '--bogus'" "Try 'confera --help' for more information." >"$work/expected"
cmp -s "$work/err" "$work/expected" || { diff "$work/expected" "$work/err"; fail "standard error is not the two lines"; }
[ ! -s "$work/out" ] || fail "something was printed on standard output"
[ ! -e "$work/appdata" ] || fail "the refused start touched the data folder"
echo "ok: unknown option refused"

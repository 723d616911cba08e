#!/usr/bin/env bash
# Start-up of the real executable: it opens its window on an X server, and
# without a usable core it stops before building any window and the crash
# log says why.
#   startup_test.sh <confera> <core folder> <foreign-hash core folder>
set -u
confera=$1 core_dir=$2 foreign_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# File logging is on here, as in a normal run.
start_without_core() {  # <appdata> <core folder>
    env -u CF_TEST_MODE -u LD_LIBRARY_PATH APPDATA="$1" CORE_NATIVE_LIB_DIR="$2" QT_QPA_PLATFORM=offscreen \
        timeout 30 "$confera" >"$1.out" 2>&1
}

mkdir -p "$work/empty"
start_without_core "$work/missing" "$work/empty"
rc=$?
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "a start without a core library exited with $rc"
grep -q "\[PLATFORM_ERROR\] Failed to open the core library libcf_core.so by name (tried $work/empty/libcf_core.so first" \
    "$work/missing/Confera/logs/crash.log" || fail "crash.log does not say the library is missing"
grep -q "\] CRASH \[PLATFORM_ERROR\]: Failed to open the core library" "$work/missing/Confera/logs/trace.log" \
    || fail "trace.log has no record"
grep -q "Confera cannot start" "$work/missing.out" || fail "nothing said on standard error"
echo "ok: missing core library"

start_without_core "$work/foreign" "$foreign_dir"
rc=$?
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "a start with a foreign core exited with $rc"
grep -q "\[PLATFORM_ERROR\] Content hash mismatch" "$work/foreign/Confera/logs/crash.log" \
    || fail "crash.log does not name the hash mismatch"
echo "ok: foreign core library"

# A real start on an X server: the window appears, sized to the display.
command -v xvfb-run >/dev/null || fail "xvfb-run is missing"
# <attempt>: one start on its own X server; the server's own output goes
# to xvfb-<attempt>.err.
real_start() {
    xvfb-run -a -e "$work/xvfb-$1.err" -s "-screen 0 1366x768x24" bash -c '
        env -u CF_TEST_MODE APPDATA="$1" CORE_NATIVE_LIB_DIR="$2" QT_QPA_PLATFORM=xcb "$3" >"$1.out" 2>&1 &
        pid=$!
        for _ in $(seq 1 100); do
            if xwininfo -root -tree 2>/dev/null | grep -q "\"Confera\": (\"confera\" \"Confera\")  1356x758"; then
                kill "$pid"; wait "$pid" 2>/dev/null; exit 0
            fi
            kill -0 "$pid" 2>/dev/null || exit 3
            sleep 0.1
        done
        xwininfo -root -tree >&2
        kill "$pid"; exit 2
    ' _ "$work/real" "$core_dir" "$confera"
}
real_start 1
rc=$?
# Once, in a full parallel run on a loaded machine, the start found no X
# server to open although xvfb-run had started one: the server's output is
# shown and the start made once more, so only a start that fails twice fails
# the test.
if [ "$rc" -eq 3 ] && grep -q "cannot open display" "$work/real.out"; then
    echo "retry: the virtual X server was not there to open"
    cat "$work/xvfb-1.err" 2>/dev/null
    rm -rf "$work/real" "$work/real.out"
    real_start 2
    rc=$?
fi
[ "$rc" -eq 0 ] || { cat "$work/real.out"; fail "no 1356x758 Confera window appeared (status $rc)"; }
grep -q "window size: visibleSize=1366.0x768.0 dpr=1.0 desired=1440.0x800.0 clamped=1356.0x758.0" \
    "$work/real/Confera/logs/client-ui.log" || fail "the window-size line is missing from the log"
[ ! -e "$work/real/Confera/logs/crash.log" ] || { cat "$work/real/Confera/logs/crash.log"; fail "a crash was logged"; }
echo "ok: window shown"
echo "3 passed, 0 failed"

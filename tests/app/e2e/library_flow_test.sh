#!/usr/bin/env bash
# The library in the real window on an X server, in three runs on one data
# folder: the first records and is killed while a meeting records; the
# second finds the orphan on the home page, resumes it while another
# meeting is live and is killed again; the third archives it, goes through
# the meetings page and the to-do page.
#   library_flow_test.sh <driver> <core folder>
set -u
driver=$1 core_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$PWD/e2e-shots/library"
rm -rf "$shots"
mkdir -p "$shots"

command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }

report() {
    echo "FAIL: library flow, $1"
    cat "$work"/run-*.out
    for log in "$work"/appdata/Confera/logs/*.log; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 60 "$log"; }
    done
    steps=$(cat "$work"/run-*.out | grep -c '^step:')
    echo "$((steps > 0 ? steps - 1 : 0)) passed, 1 failed"
    exit 1
}

# Starts a phase in the background; its output goes to run-<phase>.out.
start_phase() {
    env -u CF_TEST_MODE APPDATA="$work/appdata" TMPDIR="$work" CORE_NATIVE_LIB_DIR="$core_dir" \
        CF_CORE_TEST_HOOKS=1 CF_CORE_NO_MICROPHONE=1 QT_QPA_PLATFORM=xcb CF_E2E_SHOTS="$shots/$1" \
        CF_LIBRARY_FLOW_PHASE="$1" timeout 90 \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1366x768x24" "$driver" >"$work/run-$1.out" 2>&1 &
    phase_pid=$!
}

# The driver names its pid once a meeting records; it is killed there, as
# a crash or a power cut would end it.
kill_while_recording() {
    local pid=""
    for _ in $(seq 1 900); do
        pid=$(sed -n 's/^recording .* pid \([0-9]\+\)$/\1/p' "$work/run-$1.out" | head -n 1)
        [ -n "$pid" ] && break
        kill -0 "$phase_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$pid" ] || { wait "$phase_pid"; report "$1 ended before a meeting recorded"; }
    kill -KILL "$pid"
    wait "$phase_pid"
    grep -q '^FAIL' "$work/run-$1.out" && report "$1"
    return 0
}

start_phase record
kill_while_recording record
start_phase resume
kill_while_recording resume
start_phase archive
wait "$phase_pid" || report archive
grep -h '^step:' "$work"/run-record.out "$work"/run-resume.out "$work"/run-archive.out
echo "$(cat "$work"/run-*.out | grep -c '^step:') passed, 0 failed"

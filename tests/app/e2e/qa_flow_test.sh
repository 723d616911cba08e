#!/usr/bin/env bash
# The Q&A flow in the real window on an X server: a new user records a
# meeting, asks about it on the Q&A page, follows a citation, manages topics,
# leaves a topic mid-answer and finds it again, and sees HTML and an image
# of the transcript cited as inert text.
#   qa_flow_test.sh <driver> <core folder>
set -u
driver=$1 core_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }

if ! env -u CF_TEST_MODE APPDATA="$work/appdata" TMPDIR="$work" CORE_NATIVE_LIB_DIR="$core_dir" \
    CF_CORE_TEST_HOOKS=1 CF_CORE_NO_MICROPHONE=1 QT_QPA_PLATFORM=xcb timeout 110 \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1366x768x24" "$driver" >"$work/run.out" 2>&1; then
    echo "FAIL: Q&A flow"
    cat "$work/run.out"
    for log in "$work"/appdata/Confera/logs/*.log; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 60 "$log"; }
    done
    steps=$(grep -c '^step:' "$work/run.out")
    echo "$((steps > 0 ? steps - 1 : 0)) passed, 1 failed"
    exit 1
fi
grep '^step:' "$work/run.out"
echo "$(grep -c '^step:' "$work/run.out") passed, 0 failed"

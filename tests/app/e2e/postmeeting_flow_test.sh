#!/usr/bin/env bash
# The post-meeting flow in the real window on an X server: a new user
# records a meeting, edits its transcript (star, chip jump, line edit,
# replace-all with hotword and undo, speaker name), generates and reads the
# note, opens the transcript and asks a question in the side panel, edits,
# saves and exports the note, renames the meeting, and the page's layout is
# checked at 1280 and 1920 px.
#   postmeeting_flow_test.sh <driver> <core folder>
set -u
driver=$1 core_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$PWD/e2e-shots/postmeeting"
rm -rf "$shots"
mkdir -p "$shots"

command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }

if ! env -u CF_TEST_MODE APPDATA="$work/appdata" TMPDIR="$work" CORE_NATIVE_LIB_DIR="$core_dir" \
    CF_CORE_TEST_HOOKS=1 CF_CORE_NO_MICROPHONE=1 CF_E2E_SHOTS="$shots" QT_QPA_PLATFORM=xcb timeout 200 \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1200x24" "$driver" >"$work/run.out" 2>&1; then
    echo "FAIL: post-meeting flow (pictures of the steps in $shots)"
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

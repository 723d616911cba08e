#!/usr/bin/env bash
# The whole product in the real window on an X server: a new user goes from
# consent and login through a meeting fed from a speech recording, its note,
# exports, transcript, questions, lists, an audio import, the to-do list and
# a backup to logout. Screenshots of every step go to e2e-shots/product in
# the working folder.
#   product_flow_test.sh <driver> <core folder>
set -u
driver=$1 core_dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$PWD/e2e-shots/product"
rm -rf "$shots"
mkdir -p "$shots"

command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }

# What the meeting hears, and the file the user imports with the transcript
# that lies beside it.
bash "$here/speech_fixture.sh" "$work/meeting.wav" \
    "好，人都到齐了，我们开始吧。" pause:1.5 \
    "今天主要过预算报告和发布计划。" pause:1.5 \
    "下周五之前完成预算报告。" pause:1.5 \
    "服务器迁移的事情也得聊一下。" pause:1.5 \
    "决定：发布计划由王强负责，下周三前完成。" pause:1.5 \
    "好，今天就到这里。" pause:2 || { echo "FAIL: no speech fixture"; exit 1; }
mkdir -p "$work/import"
bash "$here/speech_fixture.sh" "$work/import/预算复盘.mp3" \
    "下周五之前完成预算报告。" pause:1.5 "报告由李娜负责。" pause:1 || { echo "FAIL: no MP3 fixture"; exit 1; }
printf '说话人1：下周五之前完成预算报告，由李娜负责。\n说话人2：好的，我来汇总。\n' >"$work/import/预算复盘.txt"

# Started as tools/dev.sh starts it on a machine without a display.
if ! env -u CF_TEST_MODE APPDATA="$work/appdata" TMPDIR="$work" CORE_NATIVE_LIB_DIR="$core_dir" \
    CF_CORE_DEV_STDERR=1 CF_CORE_TEST_HOOKS=1 CF_CORE_NO_MICROPHONE=1 CF_CORE_AUDIO_FILE="$work/meeting.wav" \
    CF_E2E_IMPORT_AUDIO="$work/import/预算复盘.mp3" CF_E2E_PYTHON=/usr/bin/python3 CF_E2E_SHOTS="$shots" \
    QT_QPA_PLATFORM=xcb timeout 280 \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" "$driver" >"$work/run.out" 2>&1; then
    echo "FAIL: product flow"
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

#!/usr/bin/env bash
# The whole product in the real window on an X server: a new user goes from
# consent and login through a meeting fed from a speech recording, its note,
# exports, transcript, questions, lists, an audio import, the to-do list and
# a backup to logout. Screenshots of every step go to e2e-shots/product in
# the working folder.
#   product_flow_test.sh <driver> <core folder>
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/flow_runner.sh"
flow_screen=1920x1080x24
flow_init product "$1" "$2"
work=$flow_work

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
CF_CORE_DEV_STDERR=1 CF_CORE_AUDIO_FILE="$work/meeting.wav" CF_E2E_IMPORT_AUDIO="$work/import/预算复盘.mp3" \
    CF_E2E_PYTHON=/usr/bin/python3 flow_run run 280
flow_passed

#!/usr/bin/env bash
# The import flow in the real window on an X server: a new user imports an
# MP3 with a subtitle file beside it and a WAV of spoken Mandarin, a silent
# file and a text file named .mp3; an import killed with the application is
# found interrupted at the next start.
#   import_flow_test.sh <driver> <core folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/flow_runner.sh"
flow_init import "$1" "$2"
work=$flow_work

media="$work/media"
mkdir -p "$media"
sentences=("今天我们讨论第三季度的预算安排" "市场部需要增加推广费用" "下周五之前提交最终方案")
lead_pause=1 gap_pause=2

# Where each sentence is voiced in the mixed file: its place in the mix
# plus the silence espeak-ng leaves around the speech.
layout="$media/layout.tsv"
: >"$layout"
parts=("pause:$lead_pause")
offset=$lead_pause
n=0
for sentence in "${sentences[@]}"; do
    n=$((n + 1))
    espeak-ng -v cmn -s 170 -w "$work/said.wav" -- "$sentence"
    sox "$work/said.wav" -r 16000 -c 1 -b 16 "$work/piece.wav"
    sox "$work/piece.wav" "$work/no-lead.wav" silence 1 0.01 0.5%
    sox "$work/piece.wav" "$work/voiced.wav" silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    total=$(soxi -D "$work/piece.wav")
    awk -v offset="$offset" -v total="$total" -v rest="$(soxi -D "$work/no-lead.wav")" \
        -v voiced="$(soxi -D "$work/voiced.wav")" -v text="$sentence" \
        'BEGIN { start = offset + total - rest; printf "%.0f\t%.0f\t%s\n", start * 1000, (start + voiced) * 1000, text }' \
        >>"$layout"
    offset=$(awk -v a="$offset" -v b="$total" -v c="$gap_pause" 'BEGIN { print a + b + c }')
    parts+=("$sentence")
    [ "$n" -lt "${#sentences[@]}" ] && parts+=("pause:$gap_pause")
done
parts+=("pause:1")

bash "$here/speech_fixture.sh" "$media/周会录音.mp3" "${parts[@]}"
bash "$here/speech_fixture.sh" "$media/memo.wav" "${parts[@]}"
# A subtitle file beside the MP3 only, two speakers taking turns.
srt_time() { printf '%02d:%02d:%02d,%03d' $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000)); }
n=0
while IFS=$'\t' read -r start end text; do
    n=$((n + 1))
    printf '%d\n%s --> %s\n说话人%d：%s\n\n' "$n" "$(srt_time "$start")" "$(srt_time "$end")" \
        $(((n - 1) % 2 + 1)) "$text"
done <"$layout" >"$media/周会录音.srt"
sox -n -r 16000 -c 1 -b 16 "$media/silent.wav" trim 0 5
printf '这不是音频文件，只是改了扩展名的文本。\n' >"$media/notes.mp3"
printf '一、回顾上季度支出\n' >"$media/议程.txt"
# The import to kill: the speech padded with two minutes of silence.
sox "$media/memo.wav" "$media/long.wav" pad 0 120

export CF_E2E_IMPORT_MEDIA="$media"

# The first run ends in an import that is killed with the application while
# it uploads: the driver says when and which process to kill.
CF_E2E_IMPORT_PHASE=import flow_start import 100
flow_kill_on import '^kill-me: \([0-9]\+\)$'

CF_E2E_IMPORT_PHASE=after-kill flow_run after-kill 100
leftovers=$(find "$work/appdata" -path '*/imports/*' -type f)
[ -z "$leftovers" ] || flow_fail "copies left: $leftovers"

cat "$work"/run-*.out | grep -E "^segments:"
flow_passed

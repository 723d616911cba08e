#!/usr/bin/env bash
# Makes a speech recording for the flows that feed the application real
# audio: spoken Mandarin from espeak-ng with silences between, mixed by sox.
#   speech_fixture.sh <out.wav|out.mp3> <part>...
# A part is a sentence to speak, or "pause:<seconds>" for silence. The
# output is 16 kHz mono; its type follows the file name.
set -euo pipefail
out=$1
shift
parts_dir=$(mktemp -d)
trap 'rm -rf "$parts_dir"' EXIT

n=0
files=()
for part in "$@"; do
    n=$((n + 1))
    piece="$parts_dir/$(printf '%03d' "$n").wav"
    if [[ $part == pause:* ]]; then
        sox -n -r 16000 -c 1 -b 16 "$piece" trim 0 "${part#pause:}"
    else
        espeak-ng -v cmn -s 170 -w "$parts_dir/said.wav" -- "$part"
        sox "$parts_dir/said.wav" -r 16000 -c 1 -b 16 "$piece"
    fi
    files+=("$piece")
done
sox "${files[@]}" -r 16000 -c 1 "$out"

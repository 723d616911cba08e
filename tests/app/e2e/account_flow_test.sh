#!/usr/bin/env bash
# The account flow in the real window on an X server, over two runs of the
# application on one data folder (the second run is the restart).
#   account_flow_test.sh <driver> <core folder>
set -u
driver=$1 core_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }

run_phase() {  # <phase>
    env -u CF_TEST_MODE APPDATA="$work/appdata" CORE_NATIVE_LIB_DIR="$core_dir" CF_CORE_TEST_HOOKS=1 \
        QT_QPA_PLATFORM=xcb timeout 120 \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1366x768x24" "$driver" "$1" >"$work/$1.out" 2>&1
}

for phase in first second; do
    if ! run_phase "$phase"; then
        echo "FAIL: phase $phase"
        cat "$work/$phase.out"
        for log in "$work"/appdata/Confera/logs/*.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
        done
        exit 1
    fi
    grep '^step:' "$work/$phase.out"
    echo "ok: $phase run"
done

outbox="$work/appdata/Confera/data/dev_sms_outbox.txt"
[ "$(stat -c %a "$outbox")" = 600 ] || { echo "FAIL: the outbox is not private"; exit 1; }
echo "2 passed, 0 failed"

#!/usr/bin/env bash
# The library in the real window on an X server, in three runs on one data
# folder: the first records and is killed while a meeting records; the
# second finds the orphan on the home page, resumes it while another
# meeting is live and is killed again; the third archives it, goes through
# the meetings page and the to-do page.
#   library_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_init library "$1" "$2"

# The driver names its pid once a meeting records; it is killed there, as
# a crash or a power cut would end it.
kill_while_recording() {
    local pid=""
    for _ in $(seq 1 900); do
        pid=$(sed -n 's/^recording .* pid \([0-9]\+\)$/\1/p' "$flow_work/run-$1.out" | head -n 1)
        [ -n "$pid" ] && break
        kill -0 "$flow_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$pid" ] || { wait "$flow_pid"; flow_fail "$1 ended before a meeting recorded"; }
    kill -KILL "$pid"
    wait "$flow_pid"
    grep -q '^FAIL' "$flow_work/run-$1.out" && flow_fail "$1"
    return 0
}

CF_LIBRARY_FLOW_PHASE=record flow_start record 90
kill_while_recording record
CF_LIBRARY_FLOW_PHASE=resume flow_start resume 90
kill_while_recording resume
CF_LIBRARY_FLOW_PHASE=archive flow_run archive 90
flow_passed

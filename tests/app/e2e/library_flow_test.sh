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

CF_LIBRARY_FLOW_PHASE=record flow_start record 90
flow_kill_on record '^recording .* pid \([0-9]\+\)$'
CF_LIBRARY_FLOW_PHASE=resume flow_start resume 90
flow_kill_on resume '^recording .* pid \([0-9]\+\)$'
CF_LIBRARY_FLOW_PHASE=archive flow_run archive 90
flow_passed

#!/usr/bin/env bash
# The account flow in the real window on an X server, over two runs of the
# application on one data folder (the second run is the restart).
#   account_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_init account "$1" "$2"
flow_run first 120 first
flow_run second 120 second

outbox="$flow_work/appdata/Confera/data/dev_sms_outbox.txt"
[ "$(stat -c %a "$outbox")" = 600 ] || flow_fail "the outbox is not private"
flow_passed

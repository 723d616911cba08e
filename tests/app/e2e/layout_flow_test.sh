#!/usr/bin/env bash
# Every page in the real window on an X server as large as the largest
# window looked at, with pictures of each page at each size.
#   layout_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_screen=1920x1080x24
flow_init layout "$1" "$2"
flow_run run 240
flow_passed

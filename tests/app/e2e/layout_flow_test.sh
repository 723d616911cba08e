#!/usr/bin/env bash
# Every page in the real window on an X server as large as the largest
# window looked at, with pictures of each page at each size; then the same
# screen at twice the scale, smaller than the smallest window.
#   layout_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_screen=1920x1080x24
flow_init layout "$1" "$2"
flow_run run 240
# The same screen at twice the scale: 960x540 logical pixels.
QT_SCALE_FACTOR=2 flow_run scaled 120 scaled
flow_passed

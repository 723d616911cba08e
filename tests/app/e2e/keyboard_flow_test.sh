#!/usr/bin/env bash
# The keyboard-only road in the real window on an X server without a window
# manager: from the first start's consent to a started meeting, and on
# through two more starts of a meeting by other roads.
#   keyboard_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_init keyboard "$1" "$2"
flow_run run 150
flow_passed

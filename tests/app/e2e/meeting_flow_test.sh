#!/usr/bin/env bash
# The meeting flow in the real window on an X server: a new user prepares a
# meeting with materials, saves and reopens the draft, holds the meeting and
# ends it.
#   meeting_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_init meeting "$1" "$2"
flow_run run 110
flow_passed

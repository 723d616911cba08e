#!/usr/bin/env bash
# The post-meeting flow in the real window on an X server: a new user
# records a meeting, edits its transcript (star, chip jump, line edit,
# replace-all with hotword and undo, speaker name), generates and reads the
# note while a line is still being edited, opens the transcript and asks a
# question in the side panel, edits, saves and exports the note, renames the
# meeting and leaves the page after a saved and a cancelled rename, and the
# page's layout is checked at 1280 and 1920 px.
#   postmeeting_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_screen=1920x1200x24
flow_init postmeeting "$1" "$2"
flow_run run 200
flow_passed

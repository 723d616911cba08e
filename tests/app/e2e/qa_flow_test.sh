#!/usr/bin/env bash
# The Q&A flow in the real window on an X server: a new user records a
# meeting, asks about it on the Q&A page, follows a citation, manages topics,
# leaves a topic mid-answer and finds it again, and sees HTML and an image
# of the transcript cited as inert text.
#   qa_flow_test.sh <driver> <core folder>
set -u
source "$(dirname "$0")/flow_runner.sh"
flow_init qa "$1" "$2"
flow_run run 110
flow_passed

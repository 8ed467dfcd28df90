#!/usr/bin/env bash
# service_event_log_test.sh HARNESS_DIR SESSION_DIR SERVICE_TEST_EXE
# Runs the event-log tests of the service (ServiceEventLog.*) in a Wine
# session of their own. Wine prints each event-log text on its "eventlog"
# debug channel, and a service inherits its debug settings and standard error
# from services.exe, which starts with the session: so this session starts
# with WINEDEBUG=err+eventlog,+eventlog, and services.exe's standard error,
# the session's log file, is where the tests read the events.
set -uo pipefail

harness=$1
session=$2
program=$3

VANTREL_WINEDEBUG=err+eventlog,+eventlog "$harness/wine-session" start "$session" || exit 1
trap '"$harness/wine-session" stop "$session"' EXIT

export VANTREL_SERVICE_EVENT_LOG="Z:$(cd "$session" && pwd)/wine-session.log"
# The tests' own debug output is of no interest.
VANTREL_WINEDEBUG=-all "$harness/wine-run" --session "$session" "$program" --gtest_filter='ServiceEventLog.*'

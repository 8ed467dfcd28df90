#!/usr/bin/env bash
# real_vm_service_test.sh HARNESS_DIR SESSION_DIR SERVICE_TEST_EXE
# Runs the real-VM service test in a Wine session of its own whose
# services.exe logs the "eventlog" debug channel (see service_event_log_test.sh),
# and names that log in VANTREL_SERVICE_EVENT_LOG. Without a real runtime the
# test is skipped before a session is started.
set -uo pipefail

harness=$1
session=$2
program=$3

if [[ -z ${VANTREL_REAL_JAVA_VM:-} ]]; then
  echo "real-vm tier skipped: VANTREL_REAL_JAVA_VM is not set"
  exit 77
fi

VANTREL_WINEDEBUG=err+eventlog,+eventlog "$harness/wine-session" start "$session" || exit 1
trap '"$harness/wine-session" stop "$session"' EXIT

export VANTREL_SERVICE_EVENT_LOG="Z:$(cd "$session" && pwd)/wine-session.log"
VANTREL_WINEDEBUG=-all "$harness/wine-run" --session "$session" "$program"

#!/usr/bin/env bash
# event_log_test.sh WINE_RUN... -- PROBE
# A message in event-log mode before any event source was registered still
# reaches the event log; so does one after a service released its source,
# which leaves no source registered behind. Wine prints each event's text on its eventlog debug
# channel: errors at level err, notices at level trace.
set -uo pipefail

wine_run=()
while [[ $# -gt 0 && $1 != -- ]]; do wine_run+=("$1"); shift; done
shift
probe=$1
failed=0

check() {  # kind text expected-line
  local output status
  output=$(VANTREL_WINEDEBUG=err+eventlog,+eventlog "${wine_run[@]}" "$probe" "event-$1" "$2" 2>&1)
  status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: event-$1 exited with $status (no event source registered, or one left behind?)"; failed=1
  fi
  if ! grep -qF -- "$3" <<<"$output"; then
    echo "FAIL: event-$1: the event log did not receive: $3"
    echo "$output" | grep -i eventlog | head -5
    failed=1
  fi
}

check error 'Internal error RC000003 al 100% %s' 'L"Internal error RC000003 al 100% %s"'
check info 'Servicio Tamo iniciado.' 'L"Servicio Tamo iniciado."'
check late 'The Tamo service has timed out during a stop request' 'L"The Tamo service has timed out during a stop request"'

if [[ $failed -eq 0 ]]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $failed

#!/usr/bin/env bash
# event_log_test.sh WINE_RUN... -- PROBE [UTF8_PROBE]
# A message in event-log mode before any event source was registered still
# reaches the event log; so does one after a service released its source,
# which leaves no source registered behind. Wine prints each event's text on its eventlog debug
# channel: errors at level err, notices at level trace; characters beyond
# ASCII as \NNNN (a UTF-16 unit in hexadecimal).
# With UTF8_PROBE (the probe built in UTF-8), checks instead that a message
# in Russian and Greek reaches the log exactly from it, and as question
# marks from the probe in the system's code page.
set -uo pipefail

wine_run=()
while [[ $# -gt 0 && $1 != -- ]]; do wine_run+=("$1"); shift; done
shift
probe=$1
utf8_probe=${2:-}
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

if [[ -n $utf8_probe ]]; then
  # "Служба Тамо запущена αβγ" ("Service Tamo started"), in UTF-16 units.
  text='Служба Тамо запущена αβγ'
  logged='L"\0421\043b\0443\0436\0431\0430 \0422\0430\043c\043e \0437\0430\043f\0443\0449\0435\043d\0430 \03b1\03b2\03b3"'
  system_probe=$probe
  probe=$utf8_probe
  check error "$text" "$logged"
  check info "$text" "$logged"
  check late "$text" "$logged"
  # Windows-1252 has no Cyrillic letters: the command line already lost them.
  probe=$system_probe
  check error "$text" 'L"?????? ???? ???????? '
else
  check error 'Internal error RC0000003 al 100% %s' 'L"Internal error RC0000003 al 100% %s"'
  check info 'Servicio Tamo iniciado.' 'L"Servicio Tamo iniciado."'
  check late 'The Tamo service has timed out during a stop request' 'L"The Tamo service has timed out during a stop request"'
fi

if [[ $failed -eq 0 ]]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $failed

#!/usr/bin/env bash
# service_restart_test.sh HARNESS_DIR SESSION_DIR SERVICE_TEST_EXE [ARGS...]
# Runs the service test program (with ARGS: the ServiceAcrossSessions case)
# twice in a Wine session of its own: first it installs a service with a
# description; then the session's wineserver is ended, with services.exe and
# everything else of the session, as a reboot ends them; the next Wine call
# boots a new one, whose control manager loads the services from the
# registry, and the second run starts, stops and removes the service there.
set -uo pipefail

harness=$1
session=$2
program=$3
shift 3

"$harness/wine-session" start "$session" || exit 1
trap '"$harness/wine-session" stop "$session"' EXIT

VANTREL_SERVICE_PHASE=install "$harness/wine-run" --session "$session" "$program" "$@" || exit 1
(
  # shellcheck source=/dev/null
  source "$session/wine-env.sh"
  wineserver -k
  wineserver -w
) || exit 1
VANTREL_SERVICE_PHASE=restarted "$harness/wine-run" --session "$session" "$program" "$@"

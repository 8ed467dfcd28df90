#!/usr/bin/env bash
# scripts/run.sh [ARGS...]
# Builds the 32-bit launcher, makes the example application's launcher
# build/i686/bin/tamo.exe from examples/tamo/tamo.toml with vantrel-build, and
# starts it (with ARGS) under Wine in a throwaway prefix, printing the texts of the windows it shows
# and its exit code. On a working $DISPLAY the windows stay for you to close;
# otherwise they appear on a private Xvfb and are closed with OK once printed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/build.sh i686

session=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-run.XXXXXX")
cleanup() {
  tests/harness/wine-session stop "$session" || true
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "== starting Wine on display $DISPLAY"
  tests/harness/wine-session start "$session" "$DISPLAY" >/dev/null
  watch_options=(--timeout 0 --close none)
else
  echo "== starting Wine on a private Xvfb display"
  tests/harness/wine-session start "$session" >/dev/null
  watch_options=(--timeout "${VANTREL_RUN_TIMEOUT_MS:-120000}" --close ok)
fi

# Wine shows the Unix root as drive Z:.
launcher=$root/build/i686/bin/tamo.exe
launcher_windows_path="Z:${launcher//\//\\}"
echo "== running $launcher (configured from examples/tamo/tamo.toml)"
# In the background, so that an interrupt runs the clean-up at once.
tests/harness/wine-run --session "$session" build/i686/bin/vtwatch.exe "${watch_options[@]}" \
  -- "$launcher_windows_path" "$@" &
status=0
wait $! || status=$?
if [[ $status -ne 0 ]]; then
  echo "run: the launcher could not be run to its end (vtwatch status $status)" >&2
fi
exit "$status"

#!/usr/bin/env bash
# scripts/run.sh [ARGS...]
# Builds the 32-bit launcher, makes the example application's launcher
# build/i686/bin/tamo.exe from examples/tamo/tamo.toml with vantrel-build and
# its application build/i686/bin/Tamo.jar, registers the test Java runtime
# (build/i686/bin/test-jre) in a throwaway Wine prefix as an installed Java 8,
# and starts tamo.exe (with ARGS) under Wine, printing the caption, text and
# details of the windows it shows and its exit code. On a working $DISPLAY
# the windows stay for you to close; otherwise they appear on a private Xvfb
# and are closed with OK once printed. VANTREL_RUN_NO_JAVA=1 leaves the
# runtime out, to see the launcher's message for a machine without Java.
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
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }
launcher=$root/build/i686/bin/tamo.exe
launcher_windows_path=$(windows_path "$launcher")

if [[ ${VANTREL_RUN_NO_JAVA:-0} != 1 ]]; then
  # Where an installed Java 8 registers itself, in the 32-bit view that the
  # 32-bit launcher reads.
  java_home=$(windows_path "$root/build/i686/bin/test-jre")
  key='HKLM\Software\JavaSoft\Java Runtime Environment'
  echo "== registering the test Java runtime $java_home as Java 1.8"
  for entry in "$key|CurrentVersion|1.8" "$key\1.8|JavaHome|$java_home" \
               "$key\1.8|RuntimeLib|$java_home\bin\server\jvm.dll"; do
    IFS='|' read -r name value data <<<"$entry"
    tests/harness/wine-run --session "$session" reg add "$name" /v "$value" /d "$data" /f /reg:32 >/dev/null
  done
fi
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

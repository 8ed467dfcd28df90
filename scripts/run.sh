#!/usr/bin/env bash
# scripts/run.sh [--java DIR] [ARGS...]
# Builds the 32-bit launcher, makes the example application's launcher
# build/i686/bin/tamo.exe from examples/tamo/tamo.toml with vantrel-build and
# its application build/i686/bin/Tamo.jar, registers the test Java runtime
# (build/i686/bin/test-jre) in a throwaway Wine prefix as an installed Java 8,
# and starts tamo.exe (with ARGS) under Wine, printing the caption, text and
# details of the windows it shows and its exit code. On a working $DISPLAY
# the windows stay for you to close; otherwise they appear on a private Xvfb
# and are closed with OK once printed. VANTREL_RUN_NO_JAVA=1 leaves the
# runtime out, to see the launcher's message for a machine without Java.
#
# --java DIR (or VANTREL_REAL_JAVA_VM=DIR) registers a real Java runtime for
# Windows instead, so that the example's own class runs: DIR holds
# i686/jvm.dll, or is a 32-bit runtime's home (bin/client/jvm.dll or
# bin/server/jvm.dll).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() { echo "usage: scripts/run.sh [--java DIR] [ARGS...]" >&2; exit 2; }
java_dir=${VANTREL_REAL_JAVA_VM:-}
if [[ ${1:-} == --java ]]; then
  [[ $# -ge 2 && -n $2 ]] || usage
  java_dir=$2
  shift 2
fi

# The machine a PE file is built for (014c for 32-bit x86), from its header.
pe_machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [[ $at =~ ^[0-9]+$ ]] && od -An -tx2 -j$((at + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}

# The real runtime's 32-bit jvm.dll in java_dir, as an absolute path.
real_jvm=
if [[ -n $java_dir ]]; then
  [[ -d $java_dir ]] || { echo "run: no directory $java_dir" >&2; exit 2; }
  java_dir=$(cd "$java_dir" && pwd)
  for candidate in i686/jvm.dll bin/client/jvm.dll bin/server/jvm.dll; do
    if [[ -f $java_dir/$candidate && $(pe_machine "$java_dir/$candidate") == 014c ]]; then
      real_jvm=$java_dir/$candidate
      break
    fi
  done
  if [[ -z $real_jvm ]]; then
    echo "run: $java_dir holds no 32-bit jvm.dll (i686/jvm.dll, bin/client/jvm.dll or bin/server/jvm.dll)" >&2
    exit 2
  fi
fi
cd "$root"

scripts/build.sh i686

session=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-run.XXXXXX")
cleanup() {
  tests/support/harness/wine-session stop "$session" || true
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "== starting Wine on display $DISPLAY"
  tests/support/harness/wine-session start "$session" "$DISPLAY" >/dev/null
  watch_options=(--timeout 0 --close none)
else
  echo "== starting Wine on a private Xvfb display"
  tests/support/harness/wine-session start "$session" >/dev/null
  watch_options=(--timeout "${VANTREL_RUN_TIMEOUT_MS:-120000}" --close ok)
fi

# Wine shows the Unix root as drive Z:.
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }
launcher=$root/build/i686/bin/tamo.exe
launcher_windows_path=$(windows_path "$launcher")

if [[ ${VANTREL_RUN_NO_JAVA:-0} != 1 ]]; then
  # Where an installed Java 8 registers itself, in the 32-bit view that the
  # 32-bit launcher reads: its home and its jvm.dll.
  if [[ -n $real_jvm ]]; then
    if [[ $real_jvm == */bin/*/jvm.dll ]]; then
      java_home=$(windows_path "${real_jvm%/bin/*/jvm.dll}")
    else
      java_home=$(windows_path "${real_jvm%/jvm.dll}")
    fi
    runtime_lib=$(windows_path "$real_jvm")
    echo "== registering the Java runtime $runtime_lib as Java 1.8"
  else
    java_home=$(windows_path "$root/build/i686/bin/test-jre")
    runtime_lib="$java_home\bin\server\jvm.dll"
    echo "== registering the test Java runtime $java_home as Java 1.8"
  fi
  key='HKLM\Software\JavaSoft\Java Runtime Environment'
  for entry in "$key|CurrentVersion|1.8" "$key\1.8|JavaHome|$java_home" \
               "$key\1.8|RuntimeLib|$runtime_lib"; do
    IFS='|' read -r name value data <<<"$entry"
    tests/support/harness/wine-run --session "$session" reg add "$name" /v "$value" /d "$data" /f /reg:32 >/dev/null
  done
fi
echo "== running $launcher (configured from examples/tamo/tamo.toml)"
# In the background, so that an interrupt runs the clean-up at once.
tests/support/harness/wine-run --session "$session" build/i686/bin/vtwatch.exe "${watch_options[@]}" \
  -- "$launcher_windows_path" "$@" &
status=0
wait $! || status=$?
if [[ $status -ne 0 ]]; then
  echo "run: the launcher could not be run to its end (vtwatch status $status)" >&2
fi
exit "$status"

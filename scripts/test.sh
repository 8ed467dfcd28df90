#!/usr/bin/env bash
# scripts/test.sh: builds the three trees and runs every test of each: the
# native unit tests, and in the Windows trees the host-side checks and the
# tests under Wine; then builds the fuzzing tree and runs each fuzz target a
# few seconds on its seed corpus. Exits non-zero when anything failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/build.sh

summaries=()
failed=0
for tree in native i686 x86_64; do
  echo "== testing build/$tree"
  log=build/$tree/ctest.log
  # The Windows trees run one test at a time: their Wine tests share one desktop.
  jobs=1
  [[ $tree == native ]] && jobs=2
  status=0
  (cd "build/$tree" && ctest --output-on-failure --timeout 600 -j"$jobs") 2>&1 | tee "$log" || status=$?
  [[ $status -eq 0 ]] || failed=1
  summary=$(grep -E 'tests passed|No tests were found' "$log" | tail -n 1 || true)
  summaries+=("build/$tree: ${summary:-ctest ended with status $status}")
done

# The fuzz targets, each briefly on its corpus (scripts/fuzz.sh runs them longer).
echo "== building build/fuzz"
log=build/fuzz/ctest.log
status=0
if scripts/fuzz.sh --build-only; then
  echo "== testing build/fuzz"
  (cd build/fuzz && ctest --output-on-failure --timeout 600 -j1) 2>&1 | tee "$log" || status=$?
  summary=$(grep -E 'tests passed|No tests were found' "$log" | tail -n 1 || true)
else
  status=1
  summary="building failed"
fi
[[ $status -eq 0 ]] || failed=1
summaries+=("build/fuzz: ${summary:-ctest ended with status $status}")

echo "== summary"
printf '%s\n' "${summaries[@]}"
if [[ $failed -ne 0 ]]; then
  echo "test: some tests failed" >&2
  exit 1
fi

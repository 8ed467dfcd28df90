#!/usr/bin/env bash
# scripts/test.sh: builds the three trees and runs every test of each: the
# native unit tests, and in the Windows trees the host-side checks and the
# tests under Wine; then builds the fuzzing tree and runs each fuzz target a
# few seconds on its seed corpus. Exits non-zero when anything failed.
# The real-vm tier of the Windows trees runs on the real Java runtime that
# VANTREL_REAL_JAVA_VM names and is skipped without one; the summary says
# which.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/build.sh

# The real-vm tests of a tree (one per GoogleTest case) as its CTest log
# reports them: how many passed, were skipped or failed, or that the tier did
# not run.
real_vm_summary() {
  local tree=$1 log=$2 name line passed=0 skipped=0 other=0
  local names
  names=$(cd "build/$tree" && ctest -N -L real-vm -FA '.*' | sed -n 's/^ *Test *#[0-9]*: //p')
  for name in $names; do
    line=$(grep -E "Test +#[0-9]+: " "$log" | grep -F -- ": $name " | tail -n 1 || true)
    case $line in
      *Passed*) passed=$((passed + 1)) ;;
      *Skipped*) skipped=$((skipped + 1)) ;;
      *) other=$((other + 1)) ;;
    esac
  done
  local total=$((passed + skipped + other))
  if [[ $total -eq 0 ]]; then
    echo "build/$tree: the real-vm tier did NOT run: it has no tests in this tree"
  elif [[ $passed -eq 0 && $other -eq 0 ]]; then
    local why="VANTREL_REAL_JAVA_VM is not set"
    [[ -z ${VANTREL_REAL_JAVA_VM:-} ]] || why="no runtime of this width in $VANTREL_REAL_JAVA_VM"
    echo "build/$tree: the real-vm tier did NOT run: its $skipped tests were skipped ($why)"
  else
    echo "build/$tree: the real-vm tier ran on ${VANTREL_REAL_JAVA_VM:-?}: $passed passed, $skipped skipped," \
      "$other failed or not run, of $total"
  fi
}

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
  [[ $tree == native ]] || summaries+=("$(real_vm_summary "$tree" "$log")")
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

#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS | --build-only]
# Builds the fuzzing tree build/fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target of tests/fuzz for
# SECONDS each (default 180), one after the other, on a scratch copy of its
# seed corpus. Prints per target the executions, the coverage reached
# (cov: edges, ft: features) and the findings; each finding's input is kept
# in build/fuzz/findings/NAME/. Exits non-zero when anything was found.
# --build-only configures and builds the tree and stops (scripts/test.sh
# then runs each target's brief test through CTest).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=${1:-180}
build_only=0
if [[ $seconds == --build-only ]]; then
  build_only=1
elif [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS | --build-only]" >&2
  exit 2
fi

scripts/setup.sh

dir=build/fuzz
if [[ ! -f $dir/build.ninja ]]; then
  echo "== configuring $dir"
  mkdir -p "$dir"
  if ! CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVANTREL_FUZZ=ON >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    echo "fuzz: configuring $dir failed" >&2
    exit 1
  fi
fi
echo "== building $dir"
ninja -C "$dir" -j2 || { echo "fuzz: building $dir failed" >&2; exit 1; }
[[ $build_only -eq 0 ]] || exit 0

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  targets+=("$name")
done

summaries=()
found=0
for name in "${targets[@]}"; do
  findings=$dir/findings/$name
  scratch=$dir/corpus/$name
  log=$dir/logs/$name.log
  mkdir -p "$findings" "$dir/logs"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  [[ -d tests/fuzz/corpus/$name ]] && cp -R "tests/fuzz/corpus/$name/." "$scratch/"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  [[ -f tests/fuzz/$name.dict ]] && options+=(-dict="tests/fuzz/$name.dict")
  echo "== fuzzing $name for $seconds s"
  before=$(find "$findings" -type f | wc -l)
  status=0
  "$dir/bin/${name}_fuzz" "${options[@]}" "$scratch" >"$log" 2>&1 || status=$?
  after=$(find "$findings" -type f | wc -l)
  executions=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1 || true)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  line="$name: ${executions:-?} executions, ${coverage:-no coverage line}"
  if [[ $status -ne 0 || $after -gt $before ]]; then
    found=1
    line+=", FINDING (status $status; inputs in $findings/; log $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|finding:)' "$log" | head -n 5 | sed 's/^/  /' || true
  else
    line+=", no findings"
  fi
  echo "$line"
  summaries+=("$line")
done

echo "== summary"
printf '%s\n' "${summaries[@]}"
if [[ $found -ne 0 ]]; then
  echo "fuzz: findings; reproduce one with build/fuzz/bin/NAME_fuzz FILE" >&2
  exit 1
fi

#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS | --build-only]   (FUZZ_JOBS=N runs N targets at a time)
# Builds the fuzzing tree build/fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target of tests/fuzz for
# SECONDS each (default 180), one after the other, on a scratch copy of its
# seed corpus. Prints per target the executions, the coverage reached
# (cov: edges, ft: features) and the findings; each finding's input is kept
# in build/fuzz/findings/NAME/. Exits non-zero when anything was found.
# Here an input that breaks a check of the TOML library is a finding too
# (VANTREL_FUZZ_LIBRARY_CHECKS); the known ones, library-check-*.toml in a
# corpus, are left out of the run (the brief runs of the tests keep them:
# there they must give the builder's clean error).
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

# Runs one target; its summary line goes to $dir/logs/NAME.summary, and the
# exit status says whether it found anything.
fuzz_one() {
  local name=$1
  local findings=$dir/findings/$name scratch=$dir/corpus/$name log=$dir/logs/$name.log
  mkdir -p "$findings" "$dir/logs"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  [[ -d tests/fuzz/corpus/$name ]] && cp -R "tests/fuzz/corpus/$name/." "$scratch/"
  rm -f "$scratch"/library-check-*
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [[ -f tests/fuzz/$name.dict ]] && options+=(-dict="tests/fuzz/$name.dict")
  local before after status=0 executions coverage line
  before=$(find "$findings" -type f | wc -l)
  VANTREL_FUZZ_LIBRARY_CHECKS=1 "$dir/bin/${name}_fuzz" "${options[@]}" "$scratch" >"$log" 2>&1 || status=$?
  after=$(find "$findings" -type f | wc -l)
  executions=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1 || true)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  line="$name: ${executions:-?} executions, ${coverage:-no coverage line}"
  if [[ $status -ne 0 || $after -gt $before ]]; then
    line+=", FINDING (status $status; inputs in $findings/; log $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|finding:)' "$log" | head -n 5 | sed 's/^/  /' || true
    echo "$line" | tee "$dir/logs/$name.summary"
    return 1
  fi
  line+=", no findings"
  echo "$line" | tee "$dir/logs/$name.summary"
}

jobs=${FUZZ_JOBS:-1}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: FUZZ_JOBS must be a positive number" >&2; exit 2; }
found=0
running=0
for name in "${targets[@]}"; do
  echo "== fuzzing $name for $seconds s"
  fuzz_one "$name" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || found=1
    running=$((running - 1))
  fi
done
while [[ $running -gt 0 ]]; do
  wait -n || found=1
  running=$((running - 1))
done
summaries=()
for name in "${targets[@]}"; do
  summaries+=("$(cat "$dir/logs/$name.summary" 2>/dev/null || echo "$name: no summary")")
done

echo "== summary"
printf '%s\n' "${summaries[@]}"
if [[ $found -ne 0 ]]; then
  echo "fuzz: findings; reproduce one with build/fuzz/bin/NAME_fuzz FILE" >&2
  exit 1
fi

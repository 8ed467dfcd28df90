#!/usr/bin/env bash
# run_briefly.sh CORPUS SCRATCH CRASHES TARGET ARGS...: runs the fuzz target
# with ARGS on a fresh copy of CORPUS in SCRATCH (new inputs land there, not
# in the repository); a crash, leak or timeout leaves its input in CRASHES
# and fails.
set -euo pipefail
corpus=$1 scratch=$2 crashes=$3 target=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch" "$crashes"
if [[ -d $corpus ]]; then cp -R "$corpus/." "$scratch/"; fi
exec "$target" "$@" "$scratch"

#!/usr/bin/env bash
# scripts/build.sh [native|i686|x86_64 ...]
# Installs what is missing, then configures and builds the given build trees
# (all three by default) in build/<tree>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

trees=("$@")
[[ ${#trees[@]} -gt 0 ]] || trees=(native i686 x86_64)
for tree in "${trees[@]}"; do
  case $tree in
    native|i686|x86_64) ;;
    *) echo "usage: scripts/build.sh [native|i686|x86_64 ...]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh

for tree in "${trees[@]}"; do
  dir=build/$tree
  options=(-G Ninja)
  [[ $tree == native ]] || options+=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-$tree-w64-mingw32.cmake")
  if [[ ! -f $dir/build.ninja ]]; then
    echo "== configuring $dir"
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" "${options[@]}" >"$dir/configure.log" 2>&1; then
      cat "$dir/configure.log" >&2
      echo "build: configuring $dir failed" >&2
      exit 1
    fi
  fi
  echo "== building $dir"
  ninja -C "$dir" -j2 || { echo "build: building $dir failed" >&2; exit 1; }
done

#!/usr/bin/env bash
# scripts/package.sh [--prebuilt I686_TREE X86_64_TREE] [--output DIR]
# Builds the two Windows trees (installing what is missing) and packs the
# builder with both base launchers, the documentation and the example:
#   vantrel-VERSION-linux-MACHINE.tar.gz and vantrel_VERSION_ARCH.deb (Linux)
#   vantrel-VERSION-windows.zip (Windows)
# into DIR (default build/packages), then lists each package's size and
# contents. --prebuilt packs the given, already built trees as they are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

i686_tree=$root/build/i686
x86_64_tree=$root/build/x86_64
output=$root/build/packages
prebuilt=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --prebuilt)
      [[ $# -ge 3 ]] || { echo "package: --prebuilt needs the i686 and the x86_64 tree" >&2; exit 2; }
      i686_tree=$(cd "$2" && pwd); x86_64_tree=$(cd "$3" && pwd); prebuilt=1; shift 3 ;;
    --output)
      [[ $# -ge 2 ]] || { echo "package: --output needs a directory" >&2; exit 2; }
      output=$2; shift 2 ;;
    *) echo "usage: scripts/package.sh [--prebuilt I686_TREE X86_64_TREE] [--output DIR]" >&2; exit 2 ;;
  esac
done
mkdir -p "$output"
output=$(cd "$output" && pwd)

if [[ $prebuilt -eq 0 ]]; then
  scripts/build.sh i686 x86_64
fi

for system in Linux Windows; do
  dir=$output/$system
  rm -rf "$dir"
  if ! cmake -S packaging -B "$dir" -DVANTREL_PACKAGE_SYSTEM=$system \
       -DVANTREL_I686_TREE="$i686_tree" -DVANTREL_X86_64_TREE="$x86_64_tree" >"$output/$system.log" 2>&1 ||
     ! (cd "$dir" && cpack -B "$output") >>"$output/$system.log" 2>&1; then
    cat "$output/$system.log" >&2
    echo "package: packing for $system failed" >&2
    exit 1
  fi
done
rm -rf "$output/_CPack_Packages"

echo "== packages in $output"
for package in "$output"/*.tar.gz "$output"/*.deb "$output"/*.zip; do
  echo "$(basename "$package"): $(stat -c %s "$package") bytes"
  case $package in
    *.tar.gz) tar -tvzf "$package" | awk '$1 !~ /^d/ {print "  " $3 "\t" $6}' ;;
    *.deb) dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print "  " $3 "\t" $6}' ;;
    *.zip) python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    if not i.is_dir(): print(f"  {i.file_size}\t{i.filename}")' "$package" ;;
  esac
done

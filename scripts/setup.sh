#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
# A machine that already has everything is left alone within a second.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  zlib1g-dev libz-mingw-w64-dev  # the builder reads jar manifests
  wine wine32:i386 wine64 xvfb xauth x11-utils
  googletest cmake ninja-build libtomlplusplus-dev
  icoutils osslsigncode python3-pefile openjdk-17-jdk-headless imagemagick
  g++ python3 clang libclang-rt-14-dev
  maven libexec-maven-plugin-java gradle  # the getting-started page's build-tool examples, run offline
  dpkg-dev  # dpkg-shlibdeps, for the dependencies of scripts/package.sh's .deb
)

fail() { echo "setup: $*" >&2; exit 1; }

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

[[ $(id -u) -eq 0 ]] || fail "missing packages (${missing[*]}); run this script as root to install them"

# wine32 comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386 || fail "dpkg --add-architecture i386 failed"
fi

echo "setup: installing ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! apt-get update -qq >"$log" 2>&1; then
  cat "$log" >&2
  fail "apt-get update failed"
fi
if ! apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "apt-get install failed"
fi
echo "setup: done"

#!/usr/bin/env bash
# drive_root_test.sh SESSION_DIR WINE_RUN... -- PROGRAM [ARGS...]
# Runs PROGRAM in the Wine session of SESSION_DIR with the drive letter V:
# of the session's prefix mapped to a fresh, empty folder, named to the
# program in VANTREL_TEST_DRIVE; the mapping and the folder go afterwards.
set -uo pipefail

session=$1
shift
wine_run=()
while [[ $# -gt 0 && $1 != -- ]]; do wine_run+=("$1"); shift; done
shift

# shellcheck source=/dev/null
source "$session/wine-env.sh"  # WINEPREFIX
link=$WINEPREFIX/dosdevices/v:
if [[ -L $link && $(readlink "$link") == "$session"/drive-v.* ]]; then
  rm -rf "$(readlink "$link")"  # left by a run that was stopped
  rm -f "$link"
fi
if [[ -e $link || -L $link ]]; then
  echo "drive_root_test: V: is already mapped in $WINEPREFIX" >&2
  exit 1
fi
root=$(mktemp -d "$session/drive-v.XXXXXX")
ln -s "$root" "$link"
VANTREL_TEST_DRIVE=V: "${wine_run[@]}" "$@"
status=$?
rm -f "$link"
rm -rf "$root"
exit $status

#!/usr/bin/env bash
# One walk of advanced mode in headless Chromium against the daemon on a copy
# of the example machine, then its check against the read-back of the
# machine before and after it.
# Usage: advanced_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder> <scenario>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
scenario=$5
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
read_back "$readback" before.txt "the read-back before"
# The ida controller's settings are checked against the program's own capture.
capture() {
  rm -f error.ini
  "$bin/vlmsbxqn" -c "$work/$1" > /dev/null 2>&1 && [ -s "$1" ] && [ ! -e error.ini ]
  report "the capture into $1" $? "$(cat error.ini 2> /dev/null)"
}
[ "$scenario" = settings-ida ] && capture capture-before.ini
sector=$(grep '^sector = ' machine.txt)
walk_daemon "the walk" "stopped" "${WALK_JS:-$here/advanced.js}" "$base" administrator secret "$shots" "$work/shown.json" "$scenario"
read_back "$readback" after.txt "the read-back after"
[ "$scenario" = settings-ida ] && capture capture-after.ini
# The read-back has no cache ratio of every family: a fresh daemon's form shows it.
if [ "$scenario" = settings ]; then
  walk_daemon "the walk of the settings read again" "stopped again" "${WALK_JS:-$here/advanced.js}" "$base" administrator secret "$shots/reread" "$work/reread.json" settings-reread
fi
# A sector seeded in a drive stays as it was.
if [ -n "$sector" ]; then
  grep -qxF "$sector" machine.txt
  report "the seeded sector is unchanged" $? "$(grep '^sector' machine.txt)"
fi
node "$here/advanced_check.js" "$scenario" "$work/shown.json" before.txt after.txt
report "the controller holds what the pages did" $? "see above"
finish

#!/usr/bin/env bash
# A walk of the assisted wizards in headless Chromium against the daemon on a
# copy of the example machine, checked against the read-backs before and after.
# Usage: wizard_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder> <walk>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
walk=$5
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
"$readback" > before.txt
report "the read-back before" $? "$(cat before.txt)"
start -d
timeout 200 node "$here/$walk.js" "$base" administrator secret "$shots" "$work/shown.json"
report "the walk" $? "see above"
stop
report "stopped" $? "still running"
"$readback" > after.txt
report "the read-back after" $? "$(cat after.txt)"
node "$here/${walk}_check.js" "$work/shown.json" before.txt after.txt
report "the read-back shows what the walk did" $? "see above"
finish

#!/usr/bin/env bash
# The entry walk in headless Chromium against the daemon on a copy of the
# example machine, then its check against the read-back of the machine.
# Usage: entry_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
walk_daemon "the walk" "stopped" "$here/entry.js" "$base" administrator secret "$shots" "$work/shown.json"
read_back "$readback" readback.txt
node "$here/entry_check.js" "$work/shown.json" readback.txt
report "the pages show what the read-back reads" $? "see above"
finish

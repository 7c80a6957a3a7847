#!/usr/bin/env bash
# A person's walk in headless Chromium against the daemon on a copy of the
# example machine, checked against the read-backs before and after.
# Usage: person_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
read_back "$readback" before.txt "the read-back before"
walk_daemon "the walk" "stopped" "$here/person.js" "$base" administrator secret "$shots" "$work/shown.json"
read_back "$readback" after.txt "the read-back after"
node "$here/person_check.js" "$work/shown.json" before.txt after.txt
report "the read-back shows what the walk did" $? "see above"
finish

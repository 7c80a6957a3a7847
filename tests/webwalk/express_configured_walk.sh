#!/usr/bin/env bash
# The walk "express, configured controller" in headless Chromium against the
# daemon on a copy of the example machine, on its CISS controller with two
# logical drives and two unassigned drives (the second in discovery order),
# then its check against the read-backs before and after it.
# Usage: express_configured_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
read_back "$readback" before.txt
walk_daemon "the walk" "stopped" "$here/express_configured.js" "$base" administrator secret "$shots" "$work/shown.json" 1
read_back "$readback" after.txt
node "$here/express_configured_check.js" "$work/shown.json" before.txt after.txt 2
report "the controller holds what it had and what the view showed" $? "see above"
finish

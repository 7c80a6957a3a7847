#!/usr/bin/env bash
# A walk of this folder in headless Chromium against the daemon on a copy of
# the example machine: the back walk, or a scenario of reading.js.
# Usage: reading_walk.sh <bin folder> <example machine> <screenshot folder> <walk script> [scenario]
set -u
here=$(cd "$(dirname "$0")" && pwd)
shots=$3
script=$4
scenario=${5:-}
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
walk_daemon "the walk" "stopped" "$here/$script" "$base" administrator secret "$shots" $scenario
finish

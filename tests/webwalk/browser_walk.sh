#!/usr/bin/env bash
# The configuration application in headless Chromium (Debian's, driven by
# playwright-core of package-lock.json; scripts/deps --walks installs both) against
# the daemon on a copy of the example machine.
# Usage: browser_walk.sh <bin folder> <example machine> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/daemon.sh"
need_browser
walk_daemon "the walk" "stopped" "$here/walk.js" "$base" administrator secret "$hostile" "$3"
finish

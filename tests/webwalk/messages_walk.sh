#!/usr/bin/env bash
# The messages of a controller and the controllers of a redundant pair in
# headless Chromium, by clicks only, on a copy of the example machine whose
# controller in slot 4 has lost its only drive and whose pair's controllers
# no longer know each other, so that both are listed.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: messages_walk.sh <bin folder> <example machine> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/daemon.sh"
need_browser
sed -i -e '/serial="3KT20025"/d' -e '/^stored = command=0x82 /d' machine.txt
! grep -q -e 'serial="3KT20025"' -e '^stored = command=0x82 ' machine.txt
report "the drive of slot 4 and the pair's partners are gone from the machine" $? "still there"
walk_daemon "the walk" "stopped" "$here/messages_walk.js" "$base" administrator secret "$3"
finish

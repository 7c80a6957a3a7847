#!/usr/bin/env bash
# The walk "express, new controller" in headless Chromium against the daemon
# on a machine of one controller with eight equal drives and no logical
# drive: once answering NO to the save question (the controller stays
# empty), once YES (the controller holds what the view showed).
# Usage: express_new_walk.sh <bin folder> <example machine> <machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
machine=$(realpath "$3")
readback=$(realpath "$4")
shots=$5
source "$here/daemon.sh"
cp "$machine" machine.txt
need_browser
rm -rf "$shots"
for save in NO YES; do
  walk_daemon "the walk answering $save" "stopped" "$here/express_new.js" "$base" administrator secret "$shots/save-$save" "$work/shown-$save.json" $save
  read_back "$readback" "readback-$save.txt"
done
node "$here/express_check.js" "$work/shown-YES.json" readback-NO.txt readback-YES.txt
report "the controller holds what the view showed" $? "see above"
finish

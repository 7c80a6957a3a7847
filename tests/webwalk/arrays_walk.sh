#!/usr/bin/env bash
# One array management walk in headless Chromium against the daemon on a copy
# of the array walk machine: its phases one after another, each ended by
# stopping the daemon and reading the controller back in a fresh process.
# Usage: arrays_walk.sh <bin folder> <walk machine> <read-back program> <screenshot folder> <walk>
#   walk: create-sm, create, expand, spares or delete
# WALK_JS names another walk script with the same phases (it gets a result file too).
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
walk=$5
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
read_back "$readback" before.txt "the read-back before the walk"

# phase NAME: the walk's phase, then the read-back into NAME.txt.
phase() {
  walk_daemon "the $1 phase" "stopped after $1" "${WALK_JS:-$here/arrays_walk.js}" "$base" administrator secret "$shots/$1" ${WALK_JS:+"$work/$1.json"} "$1"
  read_back "$readback" "$1.txt" "the read-back after $1"
}
# has FILE LINE...: each line is in the read-back.
has() {
  local file=$1 line
  shift
  for line in "$@"; do
    grep -qxF "$line" "$file"
    report "$file holds '$line'" $? "$(cat "$file")"
  done
}
# arrays FILE N: the read-back holds N arrays.
arrays() {
  [ "$(grep -c '^1 array ' "$1")" = "$2" ]
  report "$1 holds $2 arrays" $? "$(cat "$1")"
}

original_array='1 array A data 0:0 0:1 0:2 spares'
has before.txt "$original_array"
# The number, array, RAID code and size of the logical drive.
logical() { grep ' logical ' "$1" | cut -d' ' -f1-7,10-11; }
case $walk in
  create-sm | create)
    if [ "$walk" = create ]; then
      phase create-unsaved
      cmp -s before.txt create-unsaved.txt
      report "an array without a logical drive is not saved" $? "$(diff before.txt create-unsaved.txt)"
    fi
    phase $walk
    has $walk.txt "$original_array" '1 array B data 0:3 1:0 spares 1:1'
    arrays $walk.txt 2
    # The RAID 1+0 drive of the new array, and the first one as it was.
    grep -q '^1 logical 1 array B raid 2 ' $walk.txt
    report "the new array holds a RAID 1+0 logical drive" $? "$(cat $walk.txt)"
    [ "$(logical $walk.txt | grep ' array A ')" = "$(logical before.txt)" ]
    report "the first logical drive is unchanged" $? "$(logical $walk.txt)"
    ;;
  expand)
    sector=$(grep '^sector = unit=0 ' machine.txt)
    phase expand
    has expand.txt '1 array A data 0:0 0:1 0:2 0:3 spares'
    [ "$(logical expand.txt)" = "$(logical before.txt)" ] && [ -n "$(logical before.txt)" ]
    report "the logical drive keeps its number, RAID code and size" $? "$(logical expand.txt)"
    arrays expand.txt 1
    grep -qxF "$sector" machine.txt
    report "the seeded sector is unchanged" $? "$(grep '^sector' machine.txt)"
    ;;
  spares)
    phase spare-add
    has spare-add.txt '1 array A data 0:0 0:1 0:2 spares 0:3'
    phase spare-drop
    has spare-drop.txt "$original_array"
    phase assign
    has assign.txt '1 array A data 0:0 0:1 0:2 spares 0:3'
    phase remove
    has remove.txt "$original_array"
    ;;
  delete)
    phase delete-stop
    has delete-stop.txt "$original_array"
    phase delete
    arrays delete.txt 0
    [ "$(grep -c ' logical ' delete.txt)" = 0 ]
    report "no logical drive is left" $? "$(cat delete.txt)"
    ;;
  *)
    echo "no walk $walk"
    exit 2
    ;;
esac
finish

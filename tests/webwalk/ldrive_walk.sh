#!/usr/bin/env bash
# A logical-drive wizard in headless Chromium against the daemon on a copy of
# a machine, checked against the read-back of the machine before and after.
#   delete:  going back from the warning leaves the configuration as it was;
#            deleting the RAID 1 drive and saving removes only that drive.
#   migrate: the RAID 1 drive gets another RAID level or stripe size.
#   extend:  the RAID 5 drive grows by 1024 MB to the size the page showed,
#            and the sector seeded in it stays as it was.
# Usage: ldrive_walk.sh <bin folder> <machine> <read-back program> <screenshot folder> <delete|migrate|extend>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
wizard=$5
source "$here/daemon.sh"
need_browser
rm -rf "$shots"

# One walk on a started daemon, then the read-back of the stopped machine.
walk() {  # walk NAME READBACK-FILE
  walk_daemon "the walk $1" "stopped after $1" "$here/ldrive_walk.js" "$base" administrator secret "$shots/$1" "$1" "$work/$1.json"
  read_back "$readback" "$2" "the read-back after $1"
}
# The value of a field of a walk's result.
field() { node -e 'const r = require(process.argv[1]); console.log(eval("r." + process.argv[2]));' "$work/$1.json" "$2"; }

read_back "$readback" before.txt "the read-back before"
# The first controller's lines: its RAID 5 drive and its RAID 1 drive.
ctr=$(grep -m1 ' logical 0 array A raid 3 stripe 32 size 20480000 ' before.txt | cut -d' ' -f1)
raid5=$(grep "^$ctr logical 0 " before.txt)
raid1=$(grep "^$ctr logical 1 array B raid 2 " before.txt)
[ -n "$ctr" ] && [ -n "$raid1" ]
report "the first controller has its two drives" $? "$(cat before.txt)"
others() { grep -v "^$ctr logical" "$1"; }

case $wizard in
delete)
  walk delete-back back.txt
  diff before.txt back.txt > /dev/null
  report "going back from the warning changes nothing" $? "$(diff before.txt back.txt)"
  [ "$(field delete-back 'listed.length')" = "$(grep -c "^$ctr logical " before.txt)" ]
  report "every logical drive is listed for deletion" $? "$(cat "$work/delete-back.json")"
  walk delete after.txt
  ! grep -q "^$ctr logical 1 " after.txt
  report "the RAID 1 drive is gone" $? "$(grep "^$ctr logical" after.txt)"
  grep -qxF "$raid5" after.txt
  report "the RAID 5 drive is unchanged" $? "$(grep "^$ctr logical" after.txt)"
  diff <(others before.txt | grep -v "^$ctr array B") <(others after.txt | grep -v "^$ctr array B") > /dev/null
  report "nothing else changed" $? "$(diff before.txt after.txt)"
  ;;
migrate)
  walk migrate after.txt
  now=$(grep "^$ctr logical 1 " after.txt)
  raid=$(field migrate raid)
  stripe=$(field migrate stripe)
  echo "chosen level $raid stripe $stripe; before: $raid1; after: $now"
  [ -n "$now" ] && [ "$now" != "$raid1" ]
  report "the drive keeps its number with another level or stripe" $? "$now"
  if [ "$raid" != null ]; then
    ! echo "$now" | grep -q ' raid 2 '
    report "the drive's RAID code changed" $? "$now"
  else
    echo "$now" | grep -q " stripe $stripe "
    report "the drive has the chosen stripe size" $? "$now"
  fi
  grep -qxF "$raid5" after.txt
  report "the RAID 5 drive is unchanged" $? "$(grep "^$ctr logical" after.txt)"
  ;;
extend)
  sector=$(grep '^sector = unit=0 ' machine.txt)
  [ -n "$sector" ]
  report "a sector is seeded in the RAID 5 drive" $? "$(grep -n sector machine.txt)"
  walk extend after.txt
  size=$(field extend after.oldSizeBlocks)
  old=$(field extend before.oldSizeBlocks)
  now=$(grep "^$ctr logical 0 " after.txt)
  echo "$now" | grep -q " size $size "
  report "the drive has the size the page showed after the change" $? "page $size; $now"
  [ "$size" -gt "$old" ]
  report "the drive grew" $? "from $old to $size"
  grep -qxF "$raid1" after.txt
  report "the RAID 1 drive is unchanged" $? "$(grep "^$ctr logical" after.txt)"
  grep -qxF "$sector" machine.txt
  report "the seeded sector is unchanged" $? "$(grep '^sector' machine.txt)"
  ;;
*)
  report "a known wizard" 1 "$wizard"
  ;;
esac
finish

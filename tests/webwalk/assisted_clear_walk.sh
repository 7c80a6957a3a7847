#!/usr/bin/env bash
# The walk "assisted list and clear" in headless Chromium against the daemon
# on a copy of the example machine: cancelled at the warning the read-back is
# as before; cleared and saved the first controller holds no array and no
# logical drive, and the other controllers are as before.
# Usage: assisted_clear_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
source "$here/daemon.sh"
need_browser
rm -rf "$shots"
read_back "$readback" before.txt
for how in cancel clear; do
  walk_daemon "the walk that ends with $how" "stopped" "$here/assisted_clear.js" "$base" administrator secret "$shots/$how" $how
  read_back "$readback" "$how.txt"
done
diff before.txt cancel.txt
report "cancelled, the read-back is as before" $? "see above"
! grep -E '^1 (array|logical) ' clear.txt
report "cleared, the first controller holds no array or logical drive" $? "see above"
grep -E '^1 (array|logical) ' before.txt > /dev/null
report "it held some before" $? "$(grep '^1 ' before.txt)"
diff <(grep -v '^1 ' before.txt) <(grep -v '^1 ' clear.txt)
report "the other controllers are as before" $? "see above"
finish

#!/usr/bin/env bash
# The switch walk in headless Chromium against the daemon on a walk machine
# whose external controller carries a switch module with its link up and a
# hostile name; the module's settings read back before and after.
# Usage: switch_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
source "$here/daemon.sh"
node "$here/walk_machine.js" machine.txt switch machine.txt || exit 1
need_browser
# The digest tells a changed write community without showing it.
export READBACK_DIGEST_KEY=switch-walk
read_back "$readback" readback-before.txt "the read-back before the walk"
rm -rf "$shots"
walk_daemon "the walk" "stopped" "$here/switch_walk.js" "$base" administrator secret "$shots" CHS7700-0107 $'a"b</script><!#x>\r' \
  stored-read-community,stored-write-community
read_back "$readback" readback.txt "the read-back"
before=$(grep -E '^[0-9]+ switch ' readback-before.txt)
after=$(grep -E '^[0-9]+ switch ' readback.txt)
name='name "a\"b</script><!#x>\x0d"'
echo "$before" | grep -qF "link 1 $name ip 192.168.1.20 gateway 192.168.1.254 mask 255.255.255.0 read \"stored-read-community\" write set"
report "the switch as the machine gives it" $? "$before"
echo "$after" | grep -qF "link 1 $name ip 10.1.2.3 gateway 10.1.2.254 mask 255.255.0.0 read \"stored-read-community\" write set"
report "the new addresses, the read community unchanged" $? "$after"
digest=$(node -e "process.stdout.write(require('crypto').createHmac('sha256', 'switch-walk').update('new-write-community').digest('hex').slice(0, 12))")
echo "$after" | grep -qE " write set $digest\$"
report "the new write community" $? "$after (want $digest)"
finish

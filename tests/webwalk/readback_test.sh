#!/usr/bin/env bash
# The read-back's access, connection and switch lines on a machine that holds
# both kinds of access lists, host modes, connection names and a switch
# module: the lines it must print, a write community that never shows, and
# its keyed digest, which tells a changed community from the same one.
# Usage: readback_test.sh <bin folder> <example machine> <fabric machine> <read-back program>
set -u
here=$(cd "$(dirname "$0")" && pwd)
fabric=$(realpath "$3")
readback=$(realpath "$4")
source "$here/daemon.sh"
cp "$fabric" machine.txt

read_back "$readback" plain.txt "the read-back"
# The controllers in discovery order: the CISS controller, the one on the
# fabric, the one behind the CISS controller.
while IFS= read -r line; do
  [ -n "$line" ] || continue
  grep -qxF -- "$line" plain.txt
  report "prints: $line" $? "$(grep -E '^[0-9]+ (access|connection|switch)' plain.txt)"
done <<'LINES'
2 access host 2100001086a1b2c3 logical 0 1
2 access host 210000e08b1c0a09 logical all
2 connection 2100001086a1b2c3 name "db-server" mode "WINDOWS"
2 connection 210000e08b1c0a09 name "bk\"up\\" mode ""
2 switch 500508b200c0ffe8 link 1 name "fabric-a" ip 192.168.1.20 gateway 192.168.1.1 mask 255.255.255.0 read "public-ro" write set
3 access logical 0 enabled 1 hosts 5005000000000abc
3 access logical 1 enabled 0 hosts
LINES
! grep -q "w-secret-1" plain.txt
report "the write community never shows" $? "$(grep w-secret-1 plain.txt)"

# The digest: the same for the same community, another for another.
digest() { READBACK_DIGEST_KEY=$1 "$readback" | sed -n 's/^2 switch .* write set \([0-9a-f]*\)$/\1/p'; }
first=$(digest walk-key)
again=$(digest walk-key)
[ -n "$first" ] && [ "$first" = "$again" ]
report "one key and one community give one digest" $? "'$first' then '$again'"
other=$(digest other-key)
[ -n "$other" ] && [ "$other" != "$first" ]
report "another key gives another digest" $? "'$first' and '$other'"
# "w-secret-1" becomes "w-secret-2" in the module's configuration.
sed -i 's/772d7365637265742d31$/772d7365637265742d32/' machine.txt
grep -q '772d7365637265742d32$' machine.txt || { echo "the write community is not in the machine file"; exit 1; }
changed=$(digest walk-key)
[ -n "$changed" ] && [ "$changed" != "$first" ]
report "a changed community changes the digest" $? "'$first' and '$changed'"
finish

#!/usr/bin/env bash
# A selective storage presentation walk in headless Chromium against the daemon
# on a walk machine, each phase saved and read back by a fresh process: the
# host adapter granted access to logical drive 0 of the external controller
# behind the CISS controller and its connection named; (second generation)
# its host mode set on the controller behind the Fibre Channel adapter, the
# one that offers host modes; then the access taken back.
# With "advanced" the walk goes through the advanced-mode pages of the wizard.
# Usage: ssp_walk.sh <bin folder> <example machine> <read-back program> <screenshot folder> <ssp1|ssp2> [advanced]
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
shots=$4
kind=$5
where=${6:-assisted}
source "$here/daemon.sh"
node "$here/walk_machine.js" machine.txt "$kind" machine.txt || exit 1
need_browser
# The host the machine file lists as logged in, and how the read-back shows it.
adapter=2100001086A1B2C3
host=$(echo "$adapter" | tr 'A-F' 'a-f')
named="^[0-9]+ connection $host name \"HOST A\" mode "
if [ "$kind" = ssp2 ]; then
  phases="grant mode remove"
  granted="^[0-9]+ access host $host logical 0\$"
else
  phases="grant remove"
  granted="^[0-9]+ access logical 0 enabled 1 hosts( [0-9a-f]+)* $host( |\$)"
fi
rm -rf "$shots"
for phase in $phases; do
  box=$hostile
  [ "$phase" = mode ] && box=CHS7700-0311
  walk_daemon "the $phase walk" "stopped" "$here/ssp_walk.js" "$base" administrator secret "$shots/$phase" "$kind" "$phase" "$box" \
    "$adapter" "HOST A" LINUX "$where"
  read_back "$readback" "readback-$phase.txt" "the read-back after the $phase walk"
  lines=$(grep -E " (access|connection) " "readback-$phase.txt")
  case $phase in
    grant) grep -qE "$granted" "readback-$phase.txt"; report "the access list holds the host adapter" $? "$lines" ;;
    mode) grep -qE "$named\"LINUX\"\$" "readback-$phase.txt"; report "the host mode is set" $? "$lines" ;;
    remove) ! grep -qE "$granted" "readback-$phase.txt"; report "the access list no longer holds the host adapter" $? "$lines" ;;
  esac
  grep -qE "$named" "readback-$phase.txt"
  report "the connection is named after the $phase walk" $? "$lines"
done
finish

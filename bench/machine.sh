#!/usr/bin/env bash
# Prints a simulated machine of CONTROLLERS controllers, each with DRIVES drives
# (BUSES buses of 16 targets; 64 drives on four buses by default) and LOGICAL
# logical drives of two drives each, of RAID code RAID (2, RAID 1, by default).
# Usage: bench/machine.sh CONTROLLERS LOGICAL [DRIVES [BUSES [RAID]]]
set -euo pipefail
controllers=${1:?controllers} logical=${2:?logical drives} drives=${3:-64} buses=${4:-4} raid=${5:-2}
if ((controllers < 1 || controllers > 32 || buses < 1 || buses > 8 || drives < 1 || drives > 16 * buses ||
  logical < 0 || logical > 32 || 2 * logical > drives || raid < 0 || raid > 5)); then
  echo "usage: $0 CONTROLLERS(1-32) LOGICAL(0-32) [DRIVES(1-16*BUSES) [BUSES(1-8) [RAID(0-5)]]]" >&2
  exit 2
fi
echo "[machine]"
echo "driver-version = 2.4.50"
for ((c = 0; c < controllers; c++)); do
  echo
  echo "[controller $c]"
  printf 'pci = bus=%d devfn=0x00 slot=%d\n' $((6 + c)) $((2 + c))
  echo "identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2"
  echo 'firmware = "2.84"'
  printf 'serial = "PVXB%02d00%02d"\n' "$c" "$logical"
  echo "buses = $buses"
  echo "targets = 16"
  for ((d = 0; d < drives; d++)); do
    printf 'drive = bus=%d target=%d blocks=71132960 model="TARVEX  BD0366A4C5" serial="3K%d%05d" firmware="HPB7"\n' \
      $((d / 16)) $((d % 16)) "$c" "$d"
  done
  for ((l = 0; l < logical; l++)); do
    a=$((2 * l)) b=$((2 * l + 1))
    printf 'logical = number=%d raid=%d drives=%d:%d,%d:%d stripe=128 size=2048000\n' \
      "$l" "$raid" $((a / 16)) $((a % 16)) $((b / 16)) $((b % 16))
  done
done

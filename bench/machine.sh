#!/usr/bin/env bash
# Prints a simulated machine of CONTROLLERS controllers, each with 64 drives
# (four buses of 16 targets) and LOGICAL logical drives of two drives each.
# Usage: bench/machine.sh CONTROLLERS LOGICAL
set -euo pipefail
controllers=${1:?controllers} logical=${2:?logical drives}
if ((controllers < 1 || controllers > 8 || logical < 0 || logical > 32)); then
  echo "usage: $0 CONTROLLERS(1-8) LOGICAL(0-32)" >&2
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
  echo "buses = 4"
  echo "targets = 16"
  for ((d = 0; d < 64; d++)); do
    printf 'drive = bus=%d target=%d blocks=71132960 model="TARVEX  BD0366A4C5" serial="3K%d%05d" firmware="HPB7"\n' \
      $((d / 16)) $((d % 16)) "$c" "$d"
  done
  for ((l = 0; l < logical; l++)); do
    a=$((2 * l)) b=$((2 * l + 1))
    printf 'logical = number=%d raid=2 drives=%d:%d,%d:%d stripe=128 size=2048000\n' \
      "$l" $((a / 16)) $((a % 16)) $((b / 16)) $((b % 16))
  done
done

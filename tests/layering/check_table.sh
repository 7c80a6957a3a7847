#!/usr/bin/env bash
# Fails when the stack table that opens sbx/README.md differs from layers.txt:
# the same libraries of sbx/ and SERVICE/, in the same order, with the same ranks.
#   check_table.sh [ROOT]   (default: this checkout)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$here/../..}" && pwd) || exit 2

# rank and folder of each library row of layers.txt under sbx/ or SERVICE/.
expected=$(awk '!/^#/ && NF >= 3 && $3 == "+" && ($2 ~ /^sbx\// || $2 == "SERVICE") { print $1, $2 }' \
  "$root/layers.txt")
# rank and folder of each row of the first table in sbx/README.md whose first
# column is "rank"; folders may be written in backticks and with a closing slash.
actual=$(awk -F'|' '
  /^\|/ && !seen && $2 ~ /rank/ { inside = 1; seen = 1; next }
  inside && /^\|[ -:|]*$/ { next }
  inside && /^\|/ {
    rank = $2; folder = $3
    gsub(/[ `]/, "", rank); gsub(/[ `]/, "", folder); sub(/\/$/, "", folder)
    print rank, folder; next
  }
  inside { exit }' "$root/sbx/README.md")

if [ "$expected" != "$actual" ]; then
  echo "sbx/README.md's stack table differs from layers.txt (rank folder):" >&2
  diff <(echo "$expected") <(echo "$actual") | sed 's/^</  layers.txt:/; s/^>/  README:/' >&2
  exit 1
fi
echo "stack table agrees with layers.txt"

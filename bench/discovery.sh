#!/usr/bin/env bash
# Times detection (imdump) on simulated machines of 1, 2, 4 and 8 controllers
# with 64 drives each and 0, 8, 16 or 32 logical drives, and the round trip of
# one command through libNexa against the simulated driver called directly.
# Usage: bench/discovery.sh [BUILD_DIR] [RUNS]   (default: build, 5 runs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-5}
bin=$build/bin
for need in "$bin/imdump" "$build/bench/vlm_roundtrip"; do
  [ -x "$need" ] || { echo "$need missing: build first (see README)" >&2; exit 2; }
done
work=$(mktemp -d /tmp/vlm-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export IM_CFGFILE_PATH=$bin
unset VLM_SIM_JOURNAL

now_ns() { date +%s%N; }

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A calls ms
printf '%-12s %-8s %12s %10s %9s %9s\n' controllers logical "driver calls" "median ms" "calls x" "time x"
for logical in 0 8 16 32; do
  for controllers in 1 2 4 8; do
    machine=$work/machine-$controllers-$logical.txt
    bash "$top/bench/machine.sh" "$controllers" "$logical" > "$machine"
    # One run with the journal counts the driver calls; the timed runs keep none.
    VLM_SIM_MACHINE=$machine VLM_SIM_JOURNAL=$work/journal "$bin/imdump" > /dev/null
    calls[$controllers-$logical]=$(wc -l < "$work/journal")
    rm -f "$work/journal"
    for ((r = 0; r < runs; r++)); do
      start=$(now_ns)
      VLM_SIM_MACHINE=$machine "$bin/imdump" > /dev/null
      echo $(( ($(now_ns) - start) / 1000 ))
    done | median > "$work/median"
    ms[$controllers-$logical]=$(awk '{ printf "%.1f", $1 / 1000 }' "$work/median")
    printf '%-12s %-8s %12s %10s %9.2f %9.2f\n' "$controllers" "$logical" "${calls[$controllers-$logical]}" \
      "${ms[$controllers-$logical]}" \
      "$(awk -v a="${calls[$controllers-$logical]}" -v b="${calls[1-$logical]}" 'BEGIN { print a / b }')" \
      "$(awk -v a="${ms[$controllers-$logical]}" -v b="${ms[1-$logical]}" 'BEGIN { print a / b }')"
  done
done
echo
echo "driver calls per logical drive (one controller, over the machine without):"
for logical in 8 16 32; do
  awk -v a="${calls[1-$logical]}" -v b="${calls[1-0]}" -v l="$logical" 'BEGIN { printf "  %2d logical drives: %.2f\n", l, (a - b) / l }'
done
echo
bash "$top/bench/machine.sh" 1 0 > "$work/roundtrip.txt"
VLM_SIM_MACHINE=$work/roundtrip.txt "$build/bench/vlm_roundtrip" "$bin" 10000

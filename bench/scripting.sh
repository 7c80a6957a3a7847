#!/usr/bin/env bash
# Times scripting capture and input (the capture applied to the same machine
# without logical drives) on the machines of bench/machine.sh: 1, 2, 4 and 8
# controllers of 64 drives with 0, 8, 16 or 32 logical drives each, with the
# ratio of each time to that of one controller. With OTHER_BUILD_DIR, the
# program of that build is timed in the same run and the ratio of the two
# times printed (below 1: this build is faster).
# Usage: bench/scripting.sh [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]   (default: build, 3 runs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-3}
other=${3:+$(cd "$3" && pwd)}
for dir in "$build" ${other:+"$other"}; do
  [ -x "$dir/bin/vlmsbxqn" ] || { echo "$dir/bin/vlmsbxqn missing: build first (see README)" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root: the program refuses other users" >&2; exit 2; }
work=$(mktemp -d /tmp/vlm-bench-scripting-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/locks" "$work/install" "$work/run"
for name in VLMSBX_MUTEX VLMSBX_STOP_TRIGGER VLMSBX_FRONT_PROCESS_STOP_TRIGGER VLMSBX_STOP_PROCESS_RUNNING; do
  : > "$work/locks/$name"
done
unset VLM_SIM_JOURNAL

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the program of build $1 on machine file $2 with the options after them,
# in a private IPC namespace (the program's semaphores), from the run folder.
program() {
  local dir=$1 machine=$2
  shift 2
  (cd "$work/run" && IM_CFGFILE_PATH=$dir/bin VLM_SIM_MACHINE=$machine LD_LIBRARY_PATH=$dir/bin \
    SBXQN_LOCK_FILES_DIR=$work/locks/ SBXQN_BIN_INSTALLATION_DIR=$work/install/ \
    unshare --ipc "$dir/bin/vlmsbxqn" "$@")
}

# Median milliseconds of capture and of input with build $1 on the machine
# "$2 controllers, $3 logical drives", as "capture input".
measure() {
  local dir=$1 controllers=$2 logical=$3 r start capture input
  local machine=$work/machine.txt bare=$work/bare.txt
  bash "$top/bench/machine.sh" "$controllers" "$logical" > "$work/original.txt"
  grep -v '^logical =' "$work/original.txt" > "$work/bare-original.txt"
  for ((r = 0; r < runs; r++)); do
    cp "$work/original.txt" "$machine"
    rm -f "$work/run/error.ini"
    start=$(now_ns)
    program "$dir" "$machine" -c capture.ini
    echo $(( ($(now_ns) - start) / 1000 )) >> "$work/capture.us"
    [ ! -e "$work/run/error.ini" ] || { echo "capture failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
    cp "$work/bare-original.txt" "$bare"
    start=$(now_ns)
    program "$dir" "$bare" -i capture.ini
    echo $(( ($(now_ns) - start) / 1000 )) >> "$work/input.us"
    [ ! -e "$work/run/error.ini" ] || { echo "input failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
  done
  capture=$(median < "$work/capture.us")
  input=$(median < "$work/input.us")
  rm -f "$work/capture.us" "$work/input.us"
  awk -v c="$capture" -v i="$input" 'BEGIN { printf "%.1f %.1f", c / 1000, i / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A capture input othercapture otherinput
printf '%-12s %-8s %11s %9s %11s %9s' controllers logical "capture ms" "capture x" "input ms" "input x"
[ -z "$other" ] || printf ' %14s %12s' "capture/other" "input/other"
echo
for logical in 0 8 16 32; do
  for controllers in 1 2 4 8; do
    times=$(measure "$build" "$controllers" "$logical") || exit 3
    read -r c i <<< "$times"
    capture[$controllers-$logical]=$c input[$controllers-$logical]=$i
    printf '%-12s %-8s %11s %9s %11s %9s' "$controllers" "$logical" "$c" "$(ratio "$c" "${capture[1-$logical]}")" \
      "$i" "$(ratio "$i" "${input[1-$logical]}")"
    if [ -n "$other" ]; then
      times=$(measure "$other" "$controllers" "$logical") || exit 3
      read -r oc oi <<< "$times"
      printf ' %14s %12s' "$(ratio "$c" "$oc")" "$(ratio "$i" "$oi")"
    fi
    echo
  done
done

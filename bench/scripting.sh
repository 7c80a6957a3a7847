#!/usr/bin/env bash
# Times scripting capture and input (the capture applied to the same machine
# without logical drives) on the machines of bench/machine.sh: 1, 2, 4 and 8
# controllers of 64 drives with 0, 8, 16 or 32 logical drives each, with the
# ratio of each time to that of one controller. With OTHER_BUILD_DIR, the
# program of that build is timed in the same run and the ratio of the two
# times printed (below 1: this build is faster). With --large, the machines are
# of 1, 8 and 32 controllers of 128 drives on 8 buses with 32 RAID 0 logical
# drives each, and the ratios to 1 and to 8 controllers are printed, with the
# pass-throughs of one capture and one input.
# Usage: bench/scripting.sh [--large] [BUILD_DIR] [TURNS] [OTHER_BUILD_DIR]   (default: build, 3 turns)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
large=
if [ "${1:-}" = --large ]; then
  large=yes
  shift
fi
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-3}
other=${3:+$(cd "$3" && pwd)}
for dir in "$build" ${other:+"$other"}; do
  [ -x "$dir/bin/vlmsbxqn" ] || { echo "$dir/bin/vlmsbxqn missing: build first (see README)" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root: the program refuses other users" >&2; exit 2; }
# The machine files live in memory where it can: every change rewrites one,
# and a shared disk's stalls would fall on the largest machines most.
work=$(mktemp -d /dev/shm/vlm-bench-scripting-XXXXXX 2>/dev/null || mktemp -d /tmp/vlm-bench-scripting-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/locks" "$work/install" "$work/run"
for name in VLMSBX_MUTEX VLMSBX_STOP_TRIGGER VLMSBX_FRONT_PROCESS_STOP_TRIGGER VLMSBX_STOP_PROCESS_RUNNING; do
  : > "$work/locks/$name"
done
unset VLM_SIM_JOURNAL

now_ns() { date +%s%N; }
# The mean without the fastest and the slowest run (all of them below 3 runs).
# Not the median: the machine's speed comes in spells, which a run of a
# second always spans and a run of a tenth often misses, so the median of the
# short runs would be that of the fast spells alone.
trimmed_mean() {
  sort -n | awk '{ v[NR] = $1 } END { lo = NR > 2 ? 2 : 1; hi = NR > 2 ? NR - 1 : NR
    for (i = lo; i <= hi; i++) s += v[i]; print s / (hi - lo + 1) }'
}

# Runs the program of build $1 on machine file $2 with the options after them,
# in a private IPC namespace (the program's semaphores), from the run folder.
program() {
  local dir=$1 machine=$2
  shift 2
  (cd "$work/run" && IM_CFGFILE_PATH=$dir/bin VLM_SIM_MACHINE=$machine LD_LIBRARY_PATH=$dir/bin \
    SBXQN_LOCK_FILES_DIR=$work/locks/ SBXQN_BIN_INSTALLATION_DIR=$work/install/ \
    unshare --ipc "$dir/bin/vlmsbxqn" "$@")
}

# One capture and one input with build $1 on machine "$2 controllers, $3
# logical drives"; their microseconds are appended to the cell's lists.
run_once() {
  local dir=$1 controllers=$2 logical=$3 tag=$4 start
  local machine=$work/machine.txt bare=$work/bare.txt cell=$work/$tag-$2-$3
  cp "$work/original-$controllers-$logical.txt" "$machine"
  rm -f "$work/run/error.ini"
  start=$(now_ns)
  program "$dir" "$machine" -c capture.ini
  echo $(( ($(now_ns) - start) / 1000 )) >> "$cell.capture"
  [ ! -e "$work/run/error.ini" ] || { echo "capture failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
  grep -v '^logical =' "$work/original-$controllers-$logical.txt" > "$bare"
  start=$(now_ns)
  program "$dir" "$bare" -i capture.ini
  echo $(( ($(now_ns) - start) / 1000 )) >> "$cell.input"
  [ ! -e "$work/run/error.ini" ] || { echo "input failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
}

# Milliseconds of a cell's list.
ms() { trimmed_mean < "$1" | awk '{ printf "%.1f", $1 / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The pass-throughs that one capture and one input of build $1 send on machine
# "$2 controllers, $3 logical drives", as "capture input".
passthroughs() {
  local dir=$1 controllers=$2 logical=$3 journal=$work/journal.txt n
  local original=$work/original-$controllers-$logical.txt machine=$work/machine.txt bare=$work/bare.txt
  cp "$original" "$machine"
  grep -v '^logical =' "$original" > "$bare"
  for step in "$machine -c" "$bare -i"; do
    rm -f "$journal"
    # shellcheck disable=SC2086
    VLM_SIM_JOURNAL=$journal program "$dir" ${step% *} ${step#* } capture.ini
    n=$(grep -c 'request=\(CCISS_PASSTHRU\|CCISS_BIG_PASSTHRU\|IDAPASSTHRU\) ' "$journal" || true)
    printf '%s ' "$n"
  done
  rm -f "$journal"
}

if [ -n "$large" ]; then
  sizes=(1 8 32)
  printf '%-12s %11s %9s %9s %11s %9s %9s %12s %12s' controllers "capture ms" "capture x" "x 8" "input ms" \
    "input x" "x 8" "capture pt" "input pt"
  [ -z "$other" ] || printf ' %14s %12s' "capture/other" "input/other"
  echo
  for controllers in "${sizes[@]}"; do
    bash "$top/bench/machine.sh" "$controllers" 32 128 8 0 > "$work/original-$controllers-32.txt"
  done
  # As below, each cell runs 32 / controllers times in a turn.
  for ((r = 0; r < runs; r++)); do
    for controllers in "${sizes[@]}"; do
      for ((k = 0; k < 32 / controllers; k++)); do
        run_once "$build" "$controllers" 32 this || exit 3
        [ -z "$other" ] || run_once "$other" "$controllers" 32 other || exit 3
      done
    done
  done
  c1=$(ms "$work/this-1-32.capture") i1=$(ms "$work/this-1-32.input")
  c8=$(ms "$work/this-8-32.capture") i8=$(ms "$work/this-8-32.input")
  for controllers in "${sizes[@]}"; do
    c=$(ms "$work/this-$controllers-32.capture") i=$(ms "$work/this-$controllers-32.input")
    read -r pc pi <<< "$(passthroughs "$build" "$controllers" 32)"
    printf '%-12s %11s %9s %9s %11s %9s %9s %12s %12s' "$controllers" "$c" "$(ratio "$c" "$c1")" "$(ratio "$c" "$c8")" \
      "$i" "$(ratio "$i" "$i1")" "$(ratio "$i" "$i8")" "$pc" "$pi"
    if [ -n "$other" ]; then
      oc=$(ms "$work/other-$controllers-32.capture") oi=$(ms "$work/other-$controllers-32.input")
      printf ' %14s %12s' "$(ratio "$c" "$oc")" "$(ratio "$i" "$oi")"
    fi
    echo
  done
  exit 0
fi

printf '%-12s %-8s %11s %9s %11s %9s' controllers logical "capture ms" "capture x" "input ms" "input x"
[ -z "$other" ] || printf ' %14s %12s' "capture/other" "input/other"
echo
for logical in 0 8 16 32; do
  for controllers in 1 2 4 8; do
    bash "$top/bench/machine.sh" "$controllers" "$logical" > "$work/original-$controllers-$logical.txt"
  done
  # The cells of a row take turns, and in each turn a cell runs 8 / controllers
  # times, so that every cell spends about as long running as the others: a
  # slow spell of the machine, or its slowing under a sustained load, then
  # falls on every cell alike and not on the longest runs alone.
  for ((r = 0; r < runs; r++)); do
    for controllers in 1 2 4 8; do
      for ((k = 0; k < 8 / controllers; k++)); do
        run_once "$build" "$controllers" "$logical" this || exit 3
        [ -z "$other" ] || run_once "$other" "$controllers" "$logical" other || exit 3
      done
    done
  done
  for controllers in 1 2 4 8; do
    c=$(ms "$work/this-$controllers-$logical.capture") i=$(ms "$work/this-$controllers-$logical.input")
    c1=$(ms "$work/this-1-$logical.capture") i1=$(ms "$work/this-1-$logical.input")
    printf '%-12s %-8s %11s %9s %11s %9s' "$controllers" "$logical" "$c" "$(ratio "$c" "$c1")" "$i" "$(ratio "$i" "$i1")"
    if [ -n "$other" ]; then
      oc=$(ms "$work/other-$controllers-$logical.capture") oi=$(ms "$work/other-$controllers-$logical.input")
      printf ' %14s %12s' "$(ratio "$c" "$oc")" "$(ratio "$i" "$oi")"
    fi
    echo
  done
done

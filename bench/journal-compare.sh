#!/usr/bin/env bash
# Compares two builds' scripting runs on the 8-controller bench machine (128
# drives on 8 buses, 32 logical drives) and on the example machine: the
# captures and the machine files an input writes must be equal byte for byte,
# and so must the driver journal's pass-throughs outside the detection walks,
# in order. Prints the pass-throughs inside and outside the walks of each run,
# and for the journal and the capture or machine file "yes" (equal), "ids"
# (equal but for the volume ids of new logical drives) or "no".
# Usage: bench/journal-compare.sh BUILD_DIR OTHER_BUILD_DIR   (as root)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
this=$(cd "${1:?build folder}" && pwd)
other=$(cd "${2:?other build folder}" && pwd)
[ "$(id -u)" = 0 ] || { echo "run as root: the program refuses other users" >&2; exit 2; }
work=$(mktemp -d /tmp/vlm-journal-compare-XXXXXX)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/locks" "$work/install" "$work/run" "$work/marks"
for name in VLMSBX_MUTEX VLMSBX_STOP_TRIGGER VLMSBX_FRONT_PROCESS_STOP_TRIGGER VLMSBX_STOP_PROCESS_RUNNING; do
  : > "$work/locks/$name"
done
# The stand-in information manager marks each open (every detection walk) in
# the journal; it is found before the real one, which it calls. Preloaded, it
# fixes the clock, which the logical drives' identities are made from.
g++ -std=c++20 -O1 -shared -fPIC -I"$top/include" -o "$work/marks/libvlmimgr.so" "$top/bench/walkmarks.cpp" -ldl

# Runs build $1's program on machine $2 with journal $3 and the options after them.
program() {
  local dir=$1 machine=$2 journal=$3
  shift 3
  (cd "$work/run" && IM_CFGFILE_PATH=$dir/bin VLM_SIM_MACHINE=$machine VLM_SIM_JOURNAL=$journal \
    VLM_WALKMARKS_REAL=$dir/bin/libvlmimgr.so VLM_WALKMARKS_TIME=1800000000 \
    LD_PRELOAD=$work/marks/libvlmimgr.so LD_LIBRARY_PATH=$work/marks:$dir/bin \
    SBXQN_LOCK_FILES_DIR=$work/locks/ SBXQN_BIN_INSTALLATION_DIR=$work/install/ \
    unshare --ipc "$dir/bin/vlmsbxqn" "$@")
}

# The pass-throughs of a journal outside the walks, without the process id, on
# standard output; the count of those inside on standard error.
outside_walks() {
  awk '$2 == "walk-begin" { depth[$1]++; next }
       $2 == "walk-end" { depth[$1]--; next }
       /request=(CCISS_PASSTHRU|CCISS_BIG_PASSTHRU|IDAPASSTHRU) / {
         if (depth[$1] > 0) { inside++; next }
         $1 = ""; print substr($0, 2) }
       END { print inside + 0 > "/dev/stderr" }' "$1"
}

# Capture and input of build $1 on machine file $2; results in folder $3.
run_build() {
  local dir=$1 machine=$2 out=$3
  mkdir -p "$out"
  cp "$machine" "$out/machine.txt"
  rm -f "$work/run/error.ini" "$work/run/capture.ini"
  program "$dir" "$out/machine.txt" "$out/capture.journal" -c capture.ini
  [ ! -e "$work/run/error.ini" ] || { echo "capture failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
  cp "$work/run/capture.ini" "$out/capture.ini"
  grep -v '^logical =' "$machine" > "$out/bare.txt"
  program "$dir" "$out/bare.txt" "$out/input.journal" -i capture.ini
  [ ! -e "$work/run/error.ini" ] || { echo "input failed:" >&2; cat "$work/run/error.ini" >&2; exit 3; }
  for step in capture input; do
    outside_walks "$out/$step.journal" > "$out/$step.outside" 2> "$out/$step.inside"
  done
}

# The same text with the volume id of each logical-drive configuration (its
# first four bytes, in the machine file and in each set-configuration write)
# blanked: a new drive's id is made from the clock and the process's count of
# controller activations, so it tells runs apart that differ in nothing else.
without_ids() {
  sed -E -e 's/^(logical = .* config=)[0-9a-f]{1,8}/\1--------/' \
    -e 's/(cdb=27[0-9a-f]{10}51[0-9a-f]* .* data=|request=IDAPASSTHRU cmd=0x51 .* data=)[0-9a-f]{1,8}/\1--------/' "$1"
}

# "yes" when files $1 and $2 are equal, "ids" when they are equal but for the
# volume ids, else "no" (and the first differences on standard error).
compare() {
  if cmp -s "$1" "$2"; then
    echo yes
  elif cmp -s <(without_ids "$1") <(without_ids "$2"); then
    echo ids
  else
    { diff "$1" "$2" || true; } | head -10 | cut -c1-160 >&2
    echo no
  fi
}

bash "$top/bench/machine.sh" 8 32 128 8 0 > "$work/bench-8.txt"
cp "$top/simulator/example-machine.txt" "$work/example.txt"
failed=0
printf '%-9s %-8s %11s %12s %12s %8s %8s %8s\n' machine step "walks this" "walks other" outside journal result file
for machine in bench-8 example; do
  run_build "$this" "$work/$machine.txt" "$work/this-$machine"
  run_build "$other" "$work/$machine.txt" "$work/other-$machine"
  a=$work/this-$machine b=$work/other-$machine
  for step in capture input; do
    [ "$step" = capture ] && file=capture.ini || file=bare.txt
    journal=$(compare "$a/$step.outside" "$b/$step.outside")
    result=$(compare "$a/$file" "$b/$file")
    [ "$journal" = yes ] && [ "$result" = yes ] || failed=1
    printf '%-9s %-8s %11s %12s %12s %8s %8s %8s\n' "$machine" "$step" "$(cat "$a/$step.inside")" \
      "$(cat "$b/$step.inside")" "$(wc -l < "$a/$step.outside")" "$journal" "$result" "$file"
  done
done
exit $failed

#!/usr/bin/env bash
# scripts/deps, scripts/capture and scripts/input as a newcomer meets them:
# what the run scripts install, the way to stop a running daemon that they
# print after the program's own text, and an error file holding a carriage
# return. Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: advice_test.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
# scripts/run, while it runs in the background: Ctrl-C to its group ends it.
runner=
interrupt_runner() {
  [ -z "$runner" ] || kill -INT -- "-$runner" 2> /dev/null
  wait "$runner" 2> /dev/null
  runner=
}
trap 'interrupt_runner; rm -rf "$work"' EXIT
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

# ---- what is installed: a copy of the scripts over stubs that log what they are asked
tree=$work/tree
mkdir -p "$tree/tests/webwalk" "$tree/stubs" "$tree/build/bin"
cp -r "$top/scripts" "$tree/"
for stub in dpkg-query npm apt-get cmake; do
  printf '#!/bin/sh\necho "$*" >> %q/%s.log\n' "$tree" "$stub" > "$tree/stubs/$stub"
done
# Every package counts as installed.
printf 'echo "install ok installed"\n' >> "$tree/stubs/dpkg-query"
printf '#!/bin/sh\necho tree\n' > "$tree/build/bin/imdump"
chmod +x "$tree"/stubs/* "$tree/build/bin/imdump"
asked() { cat "$tree/$1.log" 2> /dev/null; }

(cd "$tree" && PATH=$tree/stubs:$PATH bash scripts/deps) > "$work/deps.out" 2>&1
report "scripts/deps runs" $? "$(cat "$work/deps.out")"
report "scripts/deps runs no npm" "$([ -z "$(asked npm)" ]; echo $?)" "npm $(asked npm)"
! asked dpkg-query | grep -qw chromium
report "scripts/deps asks for no chromium" $? "$(asked dpkg-query | grep -w chromium)"
# What scripts/run, scripts/capture, scripts/input and scripts/devices do first.
(cd "$tree" && PATH=$tree/stubs:$PATH VLM_SIM_MACHINE= bash scripts/devices) > "$work/devices.out" 2>&1
report "scripts/devices runs over the stubs" $? "$(cat "$work/devices.out")"
report "the run scripts run no npm" "$([ -z "$(asked npm)" ]; echo $?)" "npm $(asked npm)"
(cd "$tree" && PATH=$tree/stubs:$PATH bash scripts/deps --walks) > "$work/walks.out" 2>&1
report "scripts/deps --walks runs" $? "$(cat "$work/walks.out")"
asked npm | grep -q '^ci '
report "scripts/deps --walks installs the walks' npm package" $? "npm $(asked npm)"
asked dpkg-query | grep -qw chromium
report "scripts/deps --walks asks for chromium" $? "$(asked dpkg-query)"
grep -q 'scripts/deps --walks' "$top/scripts/test"
report "scripts/test installs what the walks need" $? "$(grep -n deps "$top/scripts/test")"

# ---- the deliverables in a build folder of this test's own, so that its run
# folder (build/run) is no other test's
mkdir -p "$work/build"
ln -s "$bin" "$work/build/bin"
ln -s "$(dirname "$bin")/html" "$work/build/html"
cp "$2" "$work/machine.txt"
export VLM_RUN_BIN=$work/build/bin VLM_SIM_MACHINE=$work/machine.txt VLM_RUN_PASSWORD=secret
# The sanitizers' dlopen does not see the program's own library path.
export LD_LIBRARY_PATH=$bin
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/sanitizer
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/sanitizer
set -m
bash "$top/scripts/run" > "$work/run.out" 2>&1 &
runner=$!
for _ in $(seq 600); do
  grep -q '^Ctrl-C stops the daemon' "$work/run.out" && break
  kill -0 "$runner" 2> /dev/null || break
  sleep 0.1
done
grep -q '^Ctrl-C stops the daemon' "$work/run.out"
report "scripts/run serves" $? "$(cat "$work/run.out")"

# While the daemon runs, the program's fixed text is followed by the way to stop it.
printf 'Action= Configure\nMethod= Custom\nController= Slot 3\nRebuildPriority= High\n' > "$work/priority.ini"
while IFS='|' read -r name command; do
  status=0
  (cd "$work" && eval "bash $top/scripts/$command") > "$work/refused.out" 2>&1 || status=$?
  report "$name while the daemon runs ends with 1" "$([ $status = 1 ]; echo $?)" "status $status"
  fixed=$(grep -n -m1 -F 'Type "vlmsbxqn -stop" to stop it.' "$work/refused.out" | cut -d: -f1)
  advice=$(grep -n -m1 -F 'Ctrl-C where scripts/run runs' "$work/refused.out" | cut -d: -f1)
  [ -n "$fixed" ] && [ -n "$advice" ] && [ "$advice" -gt "$fixed" ]
  report "$name: the program's text, then the scripts' advice" $? "$(cat "$work/refused.out")"
done <<'CASES'
scripts/capture|capture
scripts/input|input priority.ini
CASES
# The full command it prints stops the daemon.
stop=$(grep -A1 -F 'Ctrl-C where scripts/run runs' "$work/refused.out" | tail -1)
[[ $stop == *" -stop" ]] && (cd / && eval "$stop") > "$work/stop.out" 2>&1
report "the printed command stops the daemon" $? "'$stop': $(cat "$work/stop.out" 2> /dev/null)"
for _ in $(seq 300); do
  kill -0 "$runner" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$runner" 2> /dev/null && still=1 || still=0
interrupt_runner
if [ $still = 1 ]; then
  report "scripts/run sees the daemon end" 1 "the daemon still runs"
else
  grep -q 'the daemon has ended' "$work/run.out"
  report "scripts/run sees the daemon end" $? "$(tail -3 "$work/run.out")"
fi

# ---- an input file with CRLF line ends: its carriage return is shown as ^M
printf 'Action= Configure\r\nMethod= Custom\r\nController= Slot 4\r\nRebuildPriority= High\r\n' > "$work/crlf.ini"
status=0
bash "$top/scripts/input" "$work/crlf.ini" > "$work/crlf.out" 2>&1 || status=$?
report "a CRLF input ends with 1" "$([ $status = 1 ]; echo $?)" "status $status"
grep -qF "'Slot 4^M'" "$work/crlf.out"
report "the carriage return shows as ^M" $? "$(cat -A "$work/crlf.out")"
! grep -q '\^M$' "$work/crlf.out"
report "the error file's own line ends do not show" $? "$(cat -A "$work/crlf.out")"
! grep -q $'\r' "$work/crlf.out"
report "no carriage return reaches the terminal" $? "$(cat -A "$work/crlf.out")"

reports=$(cat "$work"/sanitizer* 2> /dev/null)
[ -z "$reports" ]
report "no sanitizer report" $? "$(echo "$reports" | head -20)"
echo "$failures failures"
[ $failures = 0 ]

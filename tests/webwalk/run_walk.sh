#!/usr/bin/env bash
# scripts/run as a newcomer starts it, on the given deliverables: the login it
# prints used in headless Chromium, Ctrl-C, the password kept across starts or
# given in VLM_RUN_PASSWORD, and a daemon that died, found and cleared.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: run_walk.sh <bin folder> <example machine> <screenshot folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=$(cd "$1" && pwd)
shots=$3
work=$(mktemp -d)
state=$(dirname "$bin")/run
runner=
cleanup() {
  [ -z "$runner" ] || kill -INT -- "-$runner" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$2" "$work/machine.txt"
# What an earlier run kept would hide a password that is not made.
rm -rf "$state"
export VLM_RUN_BIN=$bin VLM_SIM_MACHINE=$work/machine.txt
unset VLM_RUN_PASSWORD
# The sanitizers' dlopen does not see the program's own library path.
export LD_LIBRARY_PATH=$bin
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/sanitizer
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/sanitizer
# Each run in a process group of its own, as a terminal runs it, so that
# Ctrl-C can be sent to the group.
set -m

failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
# start OUTPUT: scripts/run in the background until it printed the login.
start() {
  bash "$top/scripts/run" > "$1" 2>&1 &
  runner=$!
  for _ in $(seq 600); do
    grep -q '^Ctrl-C stops the daemon' "$1" && return 0
    kill -0 "$runner" 2> /dev/null || break
    sleep 0.1
  done
  echo "scripts/run printed no login:"
  cat "$1"
  return 1
}
# A shell started with SIGINT ignored (as a background job is) passes that on,
# and bash cannot trap it then: TERM takes the same way out.
interrupt=INT
(( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 2 )) && interrupt=TERM
# ctrl_c: Ctrl-C to the run's group; its exit status.
ctrl_c() {
  kill -"$interrupt" -- "-$runner"
  local status=0
  wait "$runner" || status=$?
  runner=
  return $status
}
printed() { sed -n "s/^$1: *\([^ ]*\).*/\1/p" "$2"; }
# The daemons of this run's key files (other tests' daemons are seen too).
daemons() {
  local pid
  for pid in $(pgrep -x vlmsbxqn); do
    tr '\0' '\n' 2> /dev/null < "/proc/$pid/environ" | grep -qxF "SBXQN_LOCK_FILES_DIR=$state/locks/" && echo "$pid"
  done
}
# login USER PASSWORD: whether the server takes the login.
login() {
  rm -f "$work/jar"
  curl -s -k -o /dev/null -c "$work/jar" https://127.0.0.1:2381/
  curl -s -k -o /dev/null -D - -b "$work/jar" -c "$work/jar" \
    --data-urlencode "user=$1" --data-urlencode "password=$2" --data "redirecturl=SBX-QN/SBX.HTM" \
    https://127.0.0.1:2381/Proxy/SSLLogin | grep -qi '^vlmtav-login: success'
}

[ -x /usr/bin/chromium ] && [ -d "$here/node_modules/playwright-core" ] || {
  echo "no chromium or playwright-core: run scripts/deps --walks"
  exit 1
}

# A first start on nothing prepared: the login it prints works in the browser.
start "$work/first.out" || exit 1
address=$(printed "The web UI" "$work/first.out")
name=$(printed "Login name" "$work/first.out")
password=$(printed "Password" "$work/first.out")
report "the address is the HTTPS port" "$([ "$address" = https://127.0.0.1:2381/ ]; echo $?)" "$address"
report "the password is kept for root only" \
  "$([ "$(stat -c '%a %U' "$state/password")" = "600 root" ] && [ "$(cat "$state/password")" = "$password" ]; echo $?)" \
  "$(stat -c '%a %U' "$state/password")"
pid=$(daemons)
report "the password is not in the daemon's environment" \
  "$([ -n "$pid" ] && ! grep -qsF -- "$password" "/proc/$pid/environ" "/proc/$pid/cmdline"; echo $?)" "found, or no daemon"
timeout 200 node "$here/run_walk.js" "$address" "$name" "$password" "$shots"
report "the printed login works in Chromium" $? "see above"
report "a wrong password is refused" "$(! login "$name" "x$password"; echo $?)" "taken"
ctrl_c
report "Ctrl-C ends scripts/run with 0" $? "see $work/first.out"
grep -q '^stopped' "$work/first.out"
report "Ctrl-C stops the daemon" $? "$(tail -3 "$work/first.out")"
report "no daemon is left" "$([ -z "$(daemons)" ]; echo $?)" "$(daemons) left"

# A second start keeps the password; one given in the environment wins and is not kept.
start "$work/second.out" || exit 1
report "the second start prints the same password" \
  "$([ "$(printed Password "$work/second.out")" = "$password" ]; echo $?)" "$(printed Password "$work/second.out")"
ctrl_c
report "the second run stops" $? "see $work/second.out"
given='given "with" a blank'
VLM_RUN_PASSWORD=$given start "$work/given.out" || exit 1
login administrator "$given"
report "the password of VLM_RUN_PASSWORD logs in" $? "refused"
report "the kept password is left as it was" "$([ "$(cat "$state/password")" = "$password" ]; echo $?)" "changed"

# A daemon that dies: scripts/run says so, ends with 1, and leaves the program
# free to start again.
kill -KILL $(daemons)
status=0
wait "$runner" || status=$?
runner=
report "a daemon that died ends scripts/run with 1" "$([ $status = 1 ]; echo $?)" "status $status"
grep -q 'the daemon has ended' "$work/given.out"
report "scripts/run says that the daemon ended" $? "$(tail -3 "$work/given.out")"

# A daemon and scripts/run killed together leave the semaphore held: the next
# start clears it and serves.
start "$work/third.out" || exit 1
kill -KILL -- "-$runner" $(daemons)
wait "$runner" 2> /dev/null
runner=
start "$work/fourth.out"
report "a start after a crash serves" $? "see above"
grep -q 'clearing the semaphores' "$work/fourth.out"
report "the start after a crash cleared the semaphores" $? "$(head -3 "$work/fourth.out")"
login "$name" "$password"
report "the login works after the crash" $? "refused"
ctrl_c
report "the run after the crash stops" $? "see $work/fourth.out"

reports=$(cat "$work"/sanitizer* 2> /dev/null)
[ -z "$reports" ]
report "no sanitizer report" $? "$(echo "$reports" | head -20)"
echo "$failures failures"
[ $failures = 0 ]

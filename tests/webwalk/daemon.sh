# Shared by the daemon tests: sourced with the bin folder and the example
# machine as $1 and $2. Makes a work folder with a copy of the machine (its
# external controller named by a hostile box name), the key files of the
# semaphores and the logins of TavSetup, and gives start, stop, login and
# report. Runs inside the namespaces of webserver/harness/isolated.sh.
bin=$(cd "$1" && pwd)
example=$(realpath "$2")
work=$(mktemp -d)
cleanup() {
  "$bin/vlmsbxqn" -stop > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$example" machine.txt
# The model keeps 24 characters of a box name.
hostile='<!#/etc/motd>"\</script>'
sed -i 's|^chassis-serial = "CHS7700-0042"$|chassis-serial = "<!#/etc/motd>\\"\\\\</script>"|' machine.txt
grep -qF 'chassis-serial = "<!#/etc/motd>\"\\</script>"' machine.txt || { echo "the box name is not in the machine file"; exit 1; }
mkdir locks
for name in VLMSBX_MUTEX VLMSBX_STOP_TRIGGER VLMSBX_FRONT_PROCESS_STOP_TRIGGER VLMSBX_STOP_PROCESS_RUNNING; do
  echo > "locks/$name"
done
export SBXQN_LOCK_FILES_DIR=$work/locks/ SBXQN_BIN_INSTALLATION_DIR=$bin/ IM_CFGFILE_PATH=$bin
export VLM_SIM_MACHINE=$work/machine.txt VLM_SIM_JOURNAL=$work/journal.txt
# The sanitizers' dlopen does not see the program's own library path.
export LD_LIBRARY_PATH=$bin
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/sanitizer
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/sanitizer
unset MARLOW_SBXQN_EXIT_MARKER_FILE
"$bin/TavSetup" -pA:secret > /dev/null
"$bin/TavSetup" -pO:op -f > /dev/null

base=https://127.0.0.1:2381
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
start() {
  "$bin/vlmsbxqn" "$@" > start.out 2>&1 || { echo "vlmsbxqn $* did not start:"; cat start.out; exit 1; }
  for _ in $(seq 600); do
    curl -s -k -o /dev/null --max-time 2 "$base/vlmlogin.htm" && return
    sleep 0.1
  done
  echo "no answer on $base"
  exit 1
}
# Whether a daemon on this work folder's machine runs: the walks run side by
# side and see each other's processes.
running() {
  local pid
  for pid in $(pgrep -x vlmsbxqn); do
    tr '\0' '\n' 2> /dev/null < "/proc/$pid/environ" | grep -qxF "VLM_SIM_MACHINE=$work/machine.txt" && return 0
  done
  return 1
}
stop() {
  "$bin/vlmsbxqn" -stop > /dev/null 2>&1
  for _ in $(seq 100); do
    running || return 0
    sleep 0.1
  done
  return 1
}
login() {  # login JAR USER PASSWORD
  rm -f "$1"
  curl -s -k -o /dev/null -c "$1" "$base/vlmlogin.htm"
  curl -s -k -o /dev/null -b "$1" -c "$1" --data "user=$2&password=$3&redirecturl=SBX-QN/SBX.HTM" "$base/Proxy/SSLLogin"
}
# Ends the test unless Debian's chromium and the pinned playwright-core are there.
need_browser() {
  [ -x /usr/bin/chromium ] && [ -d "$(dirname "${BASH_SOURCE[0]}")/node_modules/playwright-core" ] || {
    echo "no chromium or playwright-core: run scripts/deps --walks"
    exit 1
  }
}
# read_back PROGRAM FILE [NAME]: the read-back of the machine into the file,
# reported as NAME.
read_back() {
  "$1" > "$2"
  report "${3:-the read-back into $2}" $? "$(cat "$2")"
}
# walk_daemon NAME STOPPED SCRIPT ARGUMENT...: the daemon started, the walk
# script run against it and reported as NAME, the daemon stopped and that
# reported as STOPPED.
walk_daemon() {
  local name=$1 stopped=$2
  shift 2
  start -d
  timeout 200 node "$@"
  report "$name" $? "see above"
  stop
  report "$stopped" $? "still running"
}
# Reports what the sanitizers wrote, then the count of failures.
finish() {
  local reports
  reports=$(cat sanitizer* 2>/dev/null)
  [ -z "$reports" ]
  report "no sanitizer report" $? "$(echo "$reports" | head -20)"
  echo "$failures failures"
  [ $failures = 0 ]
}

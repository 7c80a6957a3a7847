# Sourced by scripts/run, scripts/capture, scripts/input and scripts/devices:
# builds the deliverables and makes, under the build folder, everything the
# program needs to run on the simulated machine; exports its settings.
#   VLM_RUN_BIN      a folder of deliverables already built: no build
#   VLM_SIM_MACHINE  the machine file (default build/machine.txt, a copy of the
#                    example machine made once); empty: the real drivers
#   VLM_JOBS         build jobs (default: every core)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "run this as root (or with sudo): the information manager refuses other users" >&2
  exit 1
fi
if [ -n "${VLM_RUN_BIN:-}" ]; then
  bin=$(cd "$VLM_RUN_BIN" && pwd)
else
  # The build talks on the error output: the output is the command's own.
  (cd "$top" && bash scripts/deps) >&2
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLM_TESTS=OFF > /dev/null
  cmake --build "$top/build" -j "${VLM_JOBS:-$(nproc)}" >&2
  bin=$top/build/bin
fi
# The build folder holds the program folder, the html folder beside it and
# what the runs keep: the machine, the key files, the password, the captures.
build=$(dirname "$bin")
state=$build/run
mkdir -p "$state"
chmod 0700 "$state"

if [ -z "${VLM_SIM_MACHINE+set}" ]; then
  export VLM_SIM_MACHINE=$build/machine.txt
  [ -e "$VLM_SIM_MACHINE" ] || cp "$top/simulator/example-machine.txt" "$VLM_SIM_MACHINE"
fi
[ -n "$VLM_SIM_MACHINE" ] || unset VLM_SIM_MACHINE

# The program derives its semaphore keys from these files and never makes them.
locks=$state/locks
mkdir -p "$locks"
for name in VLMSBX_MUTEX VLMSBX_STOP_TRIGGER VLMSBX_FRONT_PROCESS_STOP_TRIGGER VLMSBX_STOP_PROCESS_RUNNING; do
  [ -e "$locks/$name" ] || : > "$locks/$name"
done
# Both folders are joined to names without a separator: they end with "/".
export SBXQN_LOCK_FILES_DIR=$locks/
export SBXQN_BIN_INSTALLATION_DIR=$bin/
export IM_CFGFILE_PATH=${IM_CFGFILE_PATH:-$bin}

# The pid of a daemon or scripting run with these key files, if one runs.
instance_pid() {
  local pid
  for pid in $(pgrep -x vlmsbxqn); do
    tr '\0' '\n' 2> /dev/null < "/proc/$pid/environ" | grep -qxF "SBXQN_LOCK_FILES_DIR=$SBXQN_LOCK_FILES_DIR" &&
      { echo "$pid"; return 0; }
  done
  return 1
}

# After a crash the single-instance semaphore stays held and a first -stop
# waits for ever; a second -stop clears it, and the first then ends.
clear_leftovers() {
  "$bin/vlmsbxqn" -stop > /dev/null 2>&1 &
  local first=$!
  sleep 0.5
  "$bin/vlmsbxqn" -stop > /dev/null 2>&1 || true
  wait "$first" || true
}

# How to stop the run of these key files with the given pid. The program's
# own advice names a bare vlmsbxqn, which is on no PATH and needs these settings.
stop_advice() {  # stop_advice PID
  local command
  command=$(printf 'SBXQN_LOCK_FILES_DIR=%q SBXQN_BIN_INSTALLATION_DIR=%q IM_CFGFILE_PATH=%q %q -stop' \
    "$SBXQN_LOCK_FILES_DIR" "$SBXQN_BIN_INSTALLATION_DIR" "$IM_CFGFILE_PATH" "$bin/vlmsbxqn")
  if tr '\0' '\n' 2> /dev/null < "/proc/$1/cmdline" | grep -qxE -- '-c|-i'; then
    echo "a capture or an input runs on these key files (pid $1): wait for it to end"
  else
    echo "the daemon runs on these key files (pid $1): stop it first with Ctrl-C where scripts/run runs, or with"
    echo "  $command"
  fi
}

# Runs the program with these settings; when it is refused as already running
# while no daemon of these key files runs, clears what a crash left behind
# and runs it once more; while one runs, adds how to stop it.
run_program() {
  local status=0 pid
  "$bin/vlmsbxqn" "$@" 2> "$state/refused" || status=$?
  if [ $status -ne 0 ] && grep -q "already running" "$state/refused" && ! instance_pid > /dev/null; then
    echo "clearing the semaphores of a run that ended without stopping" >&2
    clear_leftovers
    status=0
    "$bin/vlmsbxqn" "$@" 2> "$state/refused" || status=$?
  fi
  cat "$state/refused" >&2
  if [ $status -ne 0 ] && grep -q "already running" "$state/refused" && pid=$(instance_pid); then
    stop_advice "$pid" >&2
  fi
  rm -f "$state/refused"
  return $status
}

# Prints the error file of a run on the error output. The program ends its
# lines with CRLF; any other carriage return (from an input file with CRLF
# line ends) shows as ^M instead of moving the line back.
show_errors() {
  sed 's/\r$//; s/\r/^M/g' error.ini >&2
}

#!/usr/bin/env bash
# One case of crowds.py against the daemon started with the given options (-d: remote access
# off, -R: on), with the administrator's cookie; the daemon must still serve afterwards.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: crowds.sh <bin folder> <example machine> <case> <daemon option>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"
case=$3

start "$4"
login admin.jar administrator secret
python3 "$here/crowds.py" "$case" "Tarvex-ZYMD=$(awk '$6 == "Tarvex-ZYMD" { print $7 }' admin.jar)"
report "$case" $? "see above"
[ "$(curl -s -k -o /dev/null -w "%{http_code}" --max-time 60 "$base/Proxy/version")" = 200 ]
report "served after $case" $? "no answer"
stop
report "stopped" $? "still running"
finish

#!/usr/bin/env bash
# Answers that say what happened, asked with raw TLS requests (answers.py).
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: answers.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"

start -d
login admin.jar administrator secret
python3 "$here/answers.py" "Tarvex-ZYMD=$(awk '$6 == "Tarvex-ZYMD" { print $7 }' admin.jar)"
report "the answers" $? "see above"
stop
report "stopped" $? "still running"
finish

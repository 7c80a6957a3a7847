#!/usr/bin/env bash
# One client address floods the plain and the TLS port with connections that
# trickle their headers; another address is served over HTTPS all the while,
# and the trickled connections end at the headers deadline.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: slow_clients.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"

start -d
python3 "$here/flood.py" 25
report "served while one address floods" $? "see above"
[ "$(curl -s -k -o /dev/null -w "%{http_code}" --max-time 60 "$base/Proxy/version")" = 200 ]
report "served after the flood" $? "no answer"
stop
report "stopped" $? "still running"
finish

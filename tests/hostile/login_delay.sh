#!/usr/bin/env bash
# Password guessing is slowed: after five failed logins of one address each further attempt of
# that address waits, twice as long as the one before; the right password still logs in after
# its wait, another address is not held up, and the event log says so once.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: login_delay.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"

# attempt JAR PASSWORD [CURL-ARGUMENTS...]: the seconds the login took, then its VlmTav-Login mark.
attempt() {
  local jar=$1 password=$2
  shift 2
  rm -f "$jar"
  curl -s -k -o /dev/null -c "$jar" "$@" "$base/vlmlogin.htm"
  curl -s -k -o /dev/null -D "$jar.headers" -b "$jar" -c "$jar" -w '%{time_total}' "$@" \
    --data "user=administrator&password=$password&redirecturl=SBX-QN/SBX.HTM" "$base/Proxy/SSLLogin"
  grep -q '^VlmTav-Login: success' "$jar.headers" && echo " success" || echo " refused"
}
at_least() { awk -v t="$1" -v m="$2" 'BEGIN { exit !(t >= m) }'; }
below() { awk -v t="$1" -v m="$2" 'BEGIN { exit !(t < m) }'; }

start -d
times=()
for i in $(seq 8); do
  read -r took outcome <<< "$(attempt guess.jar wrong)"
  times+=("$took")
  [ "$outcome" = refused ] || report "wrong password $i refused" 1 "$outcome"
done
echo "     the eight wrong attempts took ${times[*]} s"
slow=0
for i in 0 1 2 3 4; do below "${times[$i]}" 1 || slow=1; done
[ $slow = 0 ]
report "five wrong attempts are not delayed" $? "${times[*]}"
at_least "${times[5]}" 0.25 && at_least "${times[6]}" 0.5 && at_least "${times[7]}" 1
report "later ones wait 0.25, 0.5 and 1 s" $? "${times[*]}"

# The right password waits its 2 s and logs in; meanwhile another address logs in at once.
attempt right.jar secret > right.out &
sleep 0.3
read -r other outcome <<< "$(attempt other.jar secret --interface 127.0.0.2)"
[ "$outcome" = success ] && below "$other" 1.5
report "another address is not held up" $? "$other s, $outcome"
wait
read -r took outcome < right.out
[ "$outcome" = success ] && at_least "$took" 2
report "the right password logs in after its wait" $? "$took s, $outcome"
read -r took outcome <<< "$(attempt again.jar secret)"
[ "$outcome" = success ] && below "$took" 1
report "a login clears the count" $? "$took s, $outcome"

stop
report "stopped" $? "still running"
count=$(grep -c 'Login attempts from 127.0.0.1 delayed after 5 failures' /var/spool/tarvex/wbem/log/VLMZYMD.LOG)
[ "$count" = 1 ]
report "the event log says so once" $? "$count lines"
finish

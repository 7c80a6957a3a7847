#!/usr/bin/env bash
# Password guessing is slowed: after five failed logins of one address each further attempt of
# that address waits, twice as long as the one before. A right login clears only the failures
# of its own name; attempts sent at once wait their turn, one after another, and a waiting
# attempt holds no pool, so many of them leave other clients served. Another address is not
# held up, and the event log says when the waits begin.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: login_delay.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"
eventlog=/var/spool/tarvex/wbem/log/VLMZYMD.LOG

# attempt JAR USER PASSWORD [CURL-ARGUMENTS...]: the seconds the login took, then its mark.
attempt() {
  local jar=$1 user=$2 password=$3
  shift 3
  rm -f "$jar"
  curl -s -k -o /dev/null -c "$jar" --max-time 120 "$@" "$base/vlmlogin.htm"
  curl -s -k -o /dev/null -D "$jar.headers" -b "$jar" -c "$jar" -w '%{time_total}' --max-time 120 "$@" \
    --data "user=$user&password=$password&redirecturl=SBX-QN/SBX.HTM" "$base/Proxy/SSLLogin"
  grep -q '^VlmTav-Login: success' "$jar.headers" && echo " success" || echo " refused"
}
# guess ADDRESS: a wrong administrator password from the address; prints the seconds it took.
guess() {
  curl -s -k -o /dev/null -w '%{time_total}\n' --max-time 300 --interface "$1" \
    --data 'user=administrator&password=wrong' "$base/Proxy/SSLLogin"
}
at_least() { awk -v t="$1" -v m="$2" 'BEGIN { exit !(t >= m) }'; }
delayed_runs() { grep -c "Login attempts from $1 delayed after" "$eventlog"; }

"$bin/TavSetup" -pU:userpw -f > /dev/null
# Remote connections on: the guesses come from several addresses, which a server for this
# machine alone closes at accept.
start -R
times=()
for i in $(seq 8); do
  read -r took outcome <<< "$(attempt guess.jar administrator wrong)"
  times+=("$took")
  [ "$outcome" = refused ] || report "wrong password $i refused" 1 "$outcome"
  if [ "$i" = 5 ]; then
    [ "$(delayed_runs 127.0.0.1)" = 0 ]
    report "five wrong attempts are not delayed" $? "$(tail -3 "$eventlog")"
  fi
done
echo "     the eight wrong attempts took ${times[*]} s"
[ "$(delayed_runs 127.0.0.1)" = 1 ]
report "the sixth attempt begins the waits" $? "$(tail -3 "$eventlog")"
at_least "${times[5]}" 0.25 && at_least "${times[6]}" 0.5 && at_least "${times[7]}" 1
report "later ones wait 0.25, 0.5 and 1 s" $? "${times[*]}"

# The holder of the user password logs in; its guesses at the administrator's stay slowed.
read -r took outcome <<< "$(attempt user.jar user userpw)"
[ "$outcome" = success ]
report "the user logs in" $? "$took s, $outcome"
later=()
for i in 1 2 3; do
  read -r took outcome <<< "$(attempt guess.jar administrator wrong)"
  later+=("$took")
done
echo "     after the user's login three wrong attempts took ${later[*]} s"
slowed=0
for took in "${later[@]}"; do at_least "$took" "${times[7]}" || slowed=1; done
[ $slowed = 0 ]
report "the user's login does not clear the administrator's failures" $? \
  "${later[*]} s after it, ${times[*]} s before"

# The right password waits its turn and logs in; meanwhile another address logs in at once.
(attempt right.jar administrator secret > right.part && mv right.part right.out) &
for _ in $(seq 600); do [ -f right.jar ] && break; sleep 0.1; done
read -r other outcome <<< "$(attempt other.jar administrator secret --interface 127.0.0.2)"
[ "$outcome" = success ] && [ ! -f right.out ]
report "another address logs in before the waiting one" $? "$other s, $outcome"
wait
read -r took outcome < right.out
[ "$outcome" = success ]
report "the right password logs in after its wait" $? "$took s, $outcome"
# The login cleared the count: the next run of waits begins after five more failures.
for i in $(seq 5); do attempt guess.jar administrator wrong > /dev/null; done
[ "$(delayed_runs 127.0.0.1)" = 1 ]
report "a login clears the count" $? "$(delayed_runs 127.0.0.1) runs of waits"
attempt guess.jar administrator wrong > /dev/null
[ "$(delayed_runs 127.0.0.1)" = 2 ]
report "the event log says so once per run" $? "$(delayed_runs 127.0.0.1) runs of waits"

# Six guesses sent at once, side by side with six sent one after another on one connection from
# another address with as many failures: the ones at once take their turns, no faster.
for i in $(seq 5); do guess 127.0.0.3 > /dev/null & guess 127.0.0.4 > /dev/null; wait; done
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
at_once_start=$(now)
for i in $(seq 6); do (guess 127.0.0.3 > /dev/null && now > "once$i.end") & done
sequence=()
for i in $(seq 6); do
  [ "$i" -gt 1 ] && sequence+=(--next)
  sequence+=(-s -k -o /dev/null --max-time 300 --interface 127.0.0.4 --data 'user=administrator&password=wrong'
    "$base/Proxy/SSLLogin")
done
in_turn_start=$(now)
curl "${sequence[@]}"
in_turn=$(elapsed "$in_turn_start" "$(now)")
wait
at_once=$(elapsed "$at_once_start" "$(sort -n once*.end | tail -1)")
echo "     six guesses at once took $at_once s, six one after another $in_turn s"
# Each side waits the same turns; the one connection saves only its handshakes.
awk -v a="$at_once" -v b="$in_turn" 'BEGIN { exit !(a >= 0.9 * b) }'
report "guesses sent at once take no less time than one after another" $? "$at_once s against $in_turn s"

# Six addresses each with two dozen guesses waiting their longest wait: more than the server's
# pools, yet every request of another client is served.
for a in 10 11 12 13 14 15; do (for i in $(seq 10); do guess "127.0.0.$a" > /dev/null; done) & done
wait
connected() { ss -Htn state established '( sport = :2381 )' | grep -c ' 127\.0\.0\.1[0-5]:'; }
# The addresses come one after another, each once the guesses before it are in.
guessers=()
addresses=0
for a in 10 11 12 13 14 15; do
  for i in $(seq 24); do
    guess "127.0.0.$a" > /dev/null &
    guessers+=($!)
  done
  addresses=$((addresses + 1))
  for _ in $(seq 600); do
    [ "$(connected)" -ge $((addresses * 20)) ] && break
    sleep 0.1
  done
done
waiting=$(connected)
[ "$waiting" -ge 100 ]
report "a hundred guesses wait" $? "$waiting connected"
for i in $(seq 20); do curl -s -k -o /dev/null -w '%{http_code}\n' --max-time 60 "$base/vlmlogin.htm"; done > codes.out
served=$(grep -c '^200$' codes.out)
[ "$served" = 20 ]
report "waiting guesses leave every other request served" $? "$served of 20 served: $(tr '\n' ' ' < codes.out)"
kill "${guessers[@]}" 2> /dev/null
wait 2> /dev/null

stop
report "stopped" $? "still running"
finish

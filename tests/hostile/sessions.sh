#!/usr/bin/env bash
# Sessions against a hostile client: a token planted before a login, and two
# Cookie headers whose tokens differ.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: sessions.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"

token() { awk '$6 == "Tarvex-ZYMD" { print $7 }' "$1"; }
# code JAR-OR-HEADER... PATH: the status of a GET of the path.
code() {
  local path=${!#}
  curl -s -k -o /dev/null -w '%{http_code}' --max-time 30 "${@:1:$#-1}" "$base$path"
}
# A page served to a logged-in user only; others are sent to the login page.
protected=/SBX-QN/SBX.HTM

start -d

# ---- a token planted before the login
rm -f victim.jar
curl -s -k -o /dev/null -c victim.jar "$base/vlmlogin.htm"
planted=$(token victim.jar)
curl -s -k -o /dev/null -b victim.jar -c victim.jar \
  --data "user=administrator&password=secret&redirecturl=SBX-QN/SBX.HTM" "$base/Proxy/SSLLogin"
after=$(token victim.jar)
[ -n "$planted" ] && [ -n "$after" ] && [ "${planted:12:8}" != "${after:12:8}" ]
report "the login gives the session a new number" $? "before $planted after $after"
# The attacker's copy, used at once: the token as it was before the login, and what the server
# answers it.
got=$(code -D attacker.headers -H "Cookie: Tarvex-ZYMD=$planted" "$protected")
[ "$got" = 302 ]
report "the planted token is sent to the login page" $? "status $got"
answered=$(sed -n 's/^Set-Cookie: Tarvex-ZYMD=\([0-9A-F]*\);.*/\1/p' attacker.headers | tr -d '\r')
got=$(code -H "Cookie: Tarvex-ZYMD=$answered" "$protected")
[ -n "$answered" ] && [ "$got" = 302 ]
report "the cookie answered to the planted token is no login either" $? "$answered: status $got"

got=$(code -b victim.jar "$protected")
[ "$got" = 200 ]
report "the victim is served after the login" $? "status $got"

# ---- two Cookie headers: the server and the application take the same token
login holder.jar administrator secret
login other.jar administrator secret
holder=$(token holder.jar)
other=$(token other.jar)
# The holder's session number with a digest nobody proved.
forged=${holder:0:24}0001$(printf '0%.0s' $(seq 32))
post() {  # post BODY PATH CURL-ARGUMENTS...: the page
  local body=$1 path=$2
  shift 2
  curl -s -k --max-time 60 "$@" --data "$body" "$base$path"
}
choices=$(post 'SOURCE=CC-INIT&DISCOVER=DEFAULT' /SBX-QN/CC-00.htm -b holder.jar)
index=$(echo "$choices" | sed -n 's/^option\[\([0-9]*\)\]\.slot = "2";$/\1/p')
focus=$(echo "$choices" | sed -n "s/^option\[$index\]\.focusTag = \"\(.*\)\";\$/\1/p")
[ -n "$focus" ]
report "the controller in slot 2 is listed" $? "$(echo "$choices" | head -5)"
# The holder takes the controller; another login is refused it however its cookies are sent.
post "SOURCE=CC-00&FOCUS=$focus" /SBX-QN/WARNINGS.htm -b holder.jar > /dev/null
struct=(
  "forged holder first|Tarvex-ZYMD=$forged|Tarvex-ZYMD=$other|login"
  "the other login first|Tarvex-ZYMD=$other|Tarvex-ZYMD=$forged|locked"
  "both in one header|Tarvex-ZYMD=$forged; Tarvex-ZYMD=$other||login"
)
for row in "${struct[@]}"; do
  IFS='|' read -r name first second wanted <<< "$row"
  headers=(-H "Cookie: $first")
  [ -n "$second" ] && headers+=(-H "Cookie: $second")
  page=$(post "SOURCE=CC-00&FOCUS=$focus" /SBX-QN/WARNINGS.htm "${headers[@]}" -w 'status %{http_code} %{redirect_url}')
  case $wanted in
    login) [[ "$page" == 'status 302 '*'/vlmlogin.htm'* ]] ;;
    locked) [[ "$page" == *'<title>CriticalError</title>'* ]] ;;
  esac
  report "two cookies, $name: $wanted" $? "$(echo "$page" | head -3)"
done

stop
report "stopped" $? "still running"
finish

#!/usr/bin/env bash
# Two agents of one machine through the test harness, asked with curl: agent A holds 2301/2381,
# agent B serves "/ECHOB" on 49400. B hands over and registers with A, A forwards B's URLs with
# the user's identity, asks B for remote tags, fetches a management server's certificate, purges
# the user caches, has B read its saved options again, notices a changed access list, recalls an
# agent that never registered, drops a stopped agent's extension, closes an idle TLS connection and
# purges old user caches; TavSetup's access and trust settings hold after a restart.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: agent_pair_curl.sh <vlm_harness> <TavSetup>
set -u
harness=$(realpath "$1")
tavsetup=$(realpath "$2")
work=$(mktemp -d)
declare -A pids=()
stop() {  # stop NAME: ends the agent and reports a failed or sanitizer-flagged end
  local pid=${pids[$1]:-}
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  unset "pids[$1]"
  if [[ $status -ne 0 ]] || grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/$1.out"; then
    echo "FAIL agent $1 ended with $status:"
    cat "$work/$1.out"
    failures=$((failures + 1))
  fi
}
trap 'for n in "${!pids[@]}"; do stop "$n"; done; rm -rf "$work"' EXIT
cd "$work"
wbem=/var/spool/tarvex/wbem
ini=$wbem/homepage/vlmzymd.ini
requests=$wbem/log/CONFIG.LOG
events=$wbem/log/VLMZYMD.LOG
host=$(uname -n)
base=https://127.0.0.1:2381
plain=http://127.0.0.1:2301
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
ask() { curl -s -i -k --max-time 30 --path-as-is "$@"; }
# expect NAME TEXT CURL-ARGUMENTS...: the response (headers and body) must hold TEXT.
expect() {
  local name=$1 text=$2
  shift 2
  local response
  response=$(ask "$@")
  [[ "$response" == *"$text"* ]]
  report "$name" $? "no '$text' in: $(echo "$response" | head -20)"
}
# refuse NAME TEXT CURL-ARGUMENTS...: the response must not hold TEXT.
refuse() {
  local name=$1 text=$2
  shift 2
  local response
  response=$(ask "$@")
  [[ "$response" != *"$text"* ]]
  report "$name" $? "'$text' in: $(echo "$response" | head -20)"
}
# within SECONDS COMMAND...: true once the command succeeds, polled every 0.2 s.
within() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
# start NAME FOLDER ARGUMENTS...: the harness in its folder (the extension base); its port in $port.
start() {
  local name=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  (cd "$folder" && exec "$harness" "Agent$name" "$@") > "$name.out" 2>&1 &
  pids[$name]=$!
  within 30 grep -q '^started port=' "$name.out" || { echo "agent $name did not start:"; cat "$name.out"; exit 1; }
  port=$(sed -n 's/^started port=\([0-9]*\).*/\1/p' "$name.out")
}
tls_up() { echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1; }
# login JAR USER PASSWORD: a fresh cookie from the login page, then the form.
login() {
  rm -f "$1"
  curl -s -k -o /dev/null -c "$1" "$base/vlmlogin.htm"
  curl -s -i -k --max-time 30 -b "$1" -c "$1" --data "user=$2&password=$3&redirecturl=/" "$base/Proxy/SSLLogin"
}
summary_lists() { curl -s "$plain/Proxy/StatusReport?Type=summary" | grep -q -x -F "ISAPIExtension=$1"$'\r'; }
summary_drops() { ! summary_lists "$1"; }

# Fixture forms of A's extension base.
mkdir -p a b
printf 'login page\n' > a/vlmlogin.htm
printf 'default page\n' > a/default.htm
printf 'options page\n' > a/vlmopts.htm
"$tavsetup" -pA:secret > /dev/null
"$tavsetup" -pO:op -f > /dev/null

# ---- B hands over to A, registers, and A loads its extension
start A a --option AnonymousAccess=disabled --option RequestLogging=enabled --form 'page of A <!./ECHOB/EchoName>'
report "A on 2301" "$([ "$port" = 2301 ]; echo $?)" "port $port"
within 30 tls_up || { echo "A's TLS listener did not start"; exit 1; }
start B b --extension /ECHOB --option RequestLogging=enabled
report "B on 49400" "$([ "$port" = 49400 ]; echo $?)" "port $port"
grep -q -E '\] 400 .* GET /Proxy/Reconnect\?Version=4\.5\.0\.1 ' "$requests"
report "B asked A to hand over" $? "$(cat "$requests")"
registered=$SECONDS
within 60 summary_lists /ECHOB
report "A lists /ECHOB" $? "$(curl -s "$plain/Proxy/StatusReport?Type=summary")"
echo "     (listed after $((SECONDS - registered)) s)"
grep -q -E '\] 200 .* GET /Proxy/Verify\?Name=AgentB ' "$requests"
report "A verified B by its name" $? "$(cat "$requests")"

# ---- forwarding with the user's identity
login admin.jar administrator secret > /dev/null
login op.jar operator op > /dev/null
echo_b=$(ask -b admin.jar -c admin.jar "$base/ECHOB/x")
for line in 'path=/ECHOB/x' 'header=Tarvex-WBEM-UserName: administrator' 'header=File-Redirect: Allowed' \
  'header=Tarvex-HTTPServerVersion: 0040050001' 'header=Tarvex-Original-Protocol: HTTPS'; do
  echo "$echo_b" | grep -q -x -F "$line"
  report "B sees '$line'" $? "$echo_b"
done
cookie=$(echo "$echo_b" | sed -n 's/^header=Cookie: //p')
[[ ${#cookie} = 116 && ${cookie:0:12} = Tarvex-ZYMD= && ${cookie:32:4} = 0003 ]]
report "B gets a type 3 cookie" $? "'$cookie'"
expect "B answers as administrator" $'rights=80000003\nuser=administrator\ngroup=administrator' \
  -b admin.jar -c admin.jar "$base/ECHOB/x?rights=LEVEL4"
spoof=(-b op.jar -c op.jar -H 'Tarvex-WBEM-UserName: administrator' -H 'File-Redirect: x')
echo_b=$(ask "${spoof[@]}" "$base/ECHOB/x")
[[ $(echo "$echo_b" | grep -c '^header=Tarvex-WBEM-UserName:') = 1 ]] &&
  echo "$echo_b" | grep -q -x 'header=Tarvex-WBEM-UserName: operator' &&
  ! echo "$echo_b" | grep -q -x 'header=File-Redirect: x'
report "an operator's own identity headers stay behind" $? "$echo_b"
expect "B answers as operator" $'user=operator\ngroup=operator' "${spoof[@]}" "$base/ECHOB/x?rights=LEVEL4"

# ---- tags: A's own table, B's table through A, and a page of A holding B's tag
expect "LookupTag of A's table" 'AgentA' -b admin.jar -c admin.jar "$base/Proxy/LookupTag/ECHO?EchoName"
expect "LookupTag of B's table through A" 'AgentB' -b admin.jar -c admin.jar "$base/Proxy/LookupTag/ECHOB?EchoName"
expect "A's page renders B's tag" 'page of A AgentB' -b admin.jar -c admin.jar "$base/ECHO/x?form"

# ---- an option saved on A is reloaded by B
expect "an option saved on A" 'options page' -b admin.jar -c admin.jar "$base/vlmopts.htm?UserExpirationDays=30"
reloaded() { grep -q -E '\] 200 .* GET /Proxy/ReloadIniFile ' "$requests"; }
within 60 reloaded
report "A's save tells B to read the ini files again" $? "$(cat "$requests")"

# ---- a management server's certificate, fetched from port 280
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj /CN=mgmt7 -keyout mgmt7.key -out mgmt7.pem \
  2> /dev/null
manager() {  # manager FILE: answers one request on 127.0.0.2:280 with the file's bytes
  python3 - "$1" << 'EOF' &
import socket, sys
body = open(sys.argv[1], "rb").read()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.2", 280))
s.listen(1)
s.settimeout(60)
c, _ = s.accept()
data = b""
while b"\r\n\r\n" not in data:
    piece = c.recv(4096)
    if not piece:
        break
    data += piece
c.sendall(b"HTTP/1.0 200 OK\r\nContent-length: %d\r\n\r\n" % len(body) + body)
c.close()
EOF
  manager_pid=$!
  within 60 listening 280
}
listening() { ss -H -l -t "sport = :$1" | grep -q .; }
{ cat mgmt7.pem; echo '<b>junk</b>'; } > answer.pem
manager answer.pem
page=$(ask -b admin.jar -c admin.jar "$base/proxy/QNCert.htm?GetQNCert=127.0.0.2")
[[ $page == 'HTTP/1.0 200'* && $page == *'The following certificate was returned from the Ormond Manager 7 server.'* &&
  $page == *'Subject: CN=mgmt7'* && $page == *'name="AddQNCert"'*'-----BEGIN CERTIFICATE-----'* &&
  $page == *'&lt;b&gt;junk&lt;/b&gt;'* && $page != *'<b>junk</b>'* ]]
report "certificate form, its data escaped" $? "$(echo "$page" | sed -n '/<body>/,$p')"
wait "$manager_pid"
echo 'no certificate here' > answer.pem
manager answer.pem
expect "no certificate gives 500" 'Certificate Request Error' -b admin.jar -c admin.jar \
  "$base/proxy/QNCert.htm?GetQNCert=127.0.0.2"
wait "$manager_pid"
grep -q -F 'Unable to retrieve public certificate from 127.0.0.2.' "$events"
report "no certificate is logged" $? "$(tail -5 "$events")"
# Added to the trust list, it makes A rebuild its client context and tell B to rebuild its own. The
# form's lines end in CR LF, as a browser sends a text area.
certificate=$(python3 -c 'import sys, urllib.parse
print(urllib.parse.quote_plus(open(sys.argv[1]).read().replace("\n", "\r\n")), end="")' mgmt7.pem)
expect "certificate added" 'Certificate added.' -b admin.jar -c admin.jar --data "AddQNCert=$certificate" \
  "$base/proxy/addQNCert"
reset() { grep -q -E '\] 200 .* GET /proxy/resetclientcas ' "$requests"; }
within 60 reset
report "B is told to rebuild its client context" $? "$(cat "$requests")"

# ---- purge of every user cache
for folder in "$wbem"/cache/USER*; do touch "$folder/marker"; done
kept=(VLMZYMD.ACL cert.pem file.pem VLMZYMD.CFG)
expect "purge all" 'Purge all complete' -b admin.jar -c admin.jar "$base/Proxy/Purge?User=All"
markers=$(find "$wbem/cache" -name marker)
[ -z "$markers" ]
report "user caches removed" $? "$markers"
for file in "${kept[@]}"; do
  [ -s "$wbem/$file" ]
  report "purge keeps $file" $? "$(ls "$wbem")"
done

# ---- a changed access list: B reads it again at a tick, A at its next configuration pass
"$tavsetup" -pO:op2 -f > /dev/null
refused() { ! ask -b op.jar -c op.jar "$base/ECHOB/x?rights=LEVEL4" | grep -q -x 'user=operator'; }
within 60 refused
report "B reads the changed list again" $? "$(ask -b op.jar "$base/ECHOB/x?rights=LEVEL4")"
expect "A still holds the old list" 'Your login attempt was rejected.' \
  --data 'user=operator&password=op2&redirecturl=/' -b fresh.jar -c fresh.jar "$base/Proxy/SSLLogin"
expect "a configuration pass of A" ' 200 ' "$plain/Proxy/Registration"
within 60 bash -c "curl -s -k -o /dev/null -c new.jar '$base/vlmlogin.htm' && curl -s -i -k -b new.jar -c new.jar \
  --data 'user=operator&password=op2&redirecturl=/' '$base/Proxy/SSLLogin' | grep -q 'VlmTav-Login: success'"
report "A reads it at its configuration pass" $? "no login with the new password"
expect "the new operator on B" 'user=operator' -b new.jar -c new.jar "$base/ECHOB/x?rights=LEVEL4"

# ---- a TLS connection that sends nothing after its handshake ends at its headers deadline (10 s
# from its accept); it runs while the cleaning below is awaited
python3 -c '
import socket, ssl, time
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
s = context.wrap_socket(socket.create_connection(("127.0.0.1", 2381)))
s.settimeout(120)
start = time.time()
try:
    s.recv(1)
except OSError:
    pass
print(round(time.time() - start))
' > idle.out 2>&1 &
idle_pid=$!

# ---- B stopped: 503, then its extension leaves A's list and the agent file is rewritten
agents=$(md5sum < "$wbem/VLMZYMD.CFG")
stop B
response=$(ask -g -b admin.jar -c admin.jar "$base/ECHOB/<b>")
[[ $response == 'HTTP/1.0 503'* && $response == *'<B>/ECHOB/&lt;b&gt;</B>'* ]]
report "503 for a stopped agent, its URL escaped" $? "$(echo "$response" | sed -n '/<body>/,$p')"
within 40 summary_drops /ECHOB
report "the cleaning drops /ECHOB" $? "$(curl -s "$plain/Proxy/StatusReport?Type=summary")"
[ "$(md5sum < "$wbem/VLMZYMD.CFG")" != "$agents" ]
report "VLMZYMD.CFG rewritten" $? "unchanged"
wait "$idle_pid"
idle=$(cat idle.out)
# Closed by the server, not by the client's own limit of 120 s.
[[ $idle =~ ^[0-9]+$ && $idle -ge 8 && $idle -lt 120 ]]
report "an idle TLS connection closed by its headers deadline" $? "after '$idle'"

# ---- an agent that never registered (its scheduler off) is recalled about ten ticks after A's TLS start
stop A
: > "$requests"
start A a
within 30 tls_up
tls_started=$SECONDS
cp "$ini" ini.saved
printf '[ZYMDConfiguration]\r\nScheduler=disabled\r\n' > "$ini"
start C c --extension /ECHOC --option RequestLogging=enabled
cp ini.saved "$ini"
recalled() { grep -q -E '\] 200 .* GET /Proxy/Reconnect HTTP/1.0' "$requests"; }
within 60 recalled
report "orphan on $port recalled" $? "$(cat "$requests")"
took=$((SECONDS - tls_started))
[ $took -ge 6 ]
report "recalled not before about ten ticks after the TLS start" $? "$took s"
stop C
stop A

# ---- TavSetup's settings, each followed by a restart
restart() {
  stop A
  start A a
  within 30 tls_up
}
"$tavsetup" -l:none -f > /dev/null
restart
expect "-l:none: a local request logs in" 'Location: /vlmlogin.htm' "$base/ECHO/x?rights=LEVEL4"
"$tavsetup" -l:admin -f > /dev/null
restart
expect "-l:admin: a local request is administrator" $'user=administrator\ngroup=administrator' \
  "$base/ECHO/x?rights=LEVEL4"
"$tavsetup" -l:anon -f > /dev/null
restart
expect "-l:anon: a local request comes in, not as administrator" $'user=anonymous\ngroup=anonymous' \
  "$base/ECHO/x?rights=LEVEL4"
# With local access off again, only anonymous access lets the request in.
"$tavsetup" -l:none -f > /dev/null
"$tavsetup" -l:all -f > /dev/null
restart
expect "-l:all: anonymous requests come in" $'user=anonymous\ngroup=anonymous' "$base/ECHO/x?rights=LEVEL4"

# Trust by name: a signed record of qn1 is accepted, one of qn2 (also in the folder) refused.
for qn in qn1 qn2; do
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=$qn" -keyout "$qn.key" \
    -out "$wbem/certs/$qn.pem" 2> /dev/null
done
"$tavsetup" -tS:qn1 -f > /dev/null
restart
sign() {  # sign KEYFILE QN URL: the query of a secure-task record
  local key
  key=$(date +%s)
  local text="$key:$2:admin:4:$3"
  local tkn
  tkn=$(printf '%s' "$text" | openssl dgst -sha1 -sign "$1" | od -An -v -tx1 | tr -d ' \n')
  echo "TKN=$tkn&KEY=$key&QN=$2&UN=admin&UA=4&URL=$3"
}
ste() { ask -g --resolve "$host:2381:127.0.0.1" "https://$host:2381/PROXY/STE?$1"; }
target="https://$host/ECHO/x?rights=LEVEL4"
response=$(ste "$(sign qn1.key qn1 "$target")")
[[ $response == *'group=administrator'* ]]
report "-tS:qn1: qn1 is trusted" $? "$(echo "$response" | head -12)"
response=$(ste "$(sign qn2.key qn2 "$target")")
[[ $response == 'HTTP/1.0 403'* ]] && grep -q -F 'Failed server name validation.' "$events"
report "-tS:qn1: qn2 is refused" $? "$(echo "$response" | head -5)"

# The server's own saves (at every start, and from the options page) keep what TavSetup wrote.
login admin2.jar administrator secret > /dev/null
expect "options page save" ' 200 ' -b admin2.jar -c admin2.jar "$base/vlmopts.htm?RequestLogging=enabled"
restart
out=$("$tavsetup" -q)
[[ $out == 'HTTP Server is already configured'* ]]
report "TavSetup -q after the server's saves" $? "$out"
# (A "LocalAccessEnabled=false" of -l:none goes at the load: absent, local access is off all the same.)
for key in AnonymousAccess=true TrustMode=TrustByName QNNameList=qn1; do
  cat "$wbem"/homepage/vlmzymd*.ini | tr -d '\r' | grep -q -x -F "$key"
  report "$key kept" $? "$(cat "$wbem"/homepage/vlmzymd*.ini)"
done
stop A

# ---- user caches older than UserExpirationMinutes go at the purge of the first tick; the target of a
# link inside one stays
old=$wbem/cache/USER0099
fresh=$wbem/cache/USER0098
mkdir -p "$old/PORT08FD" "$fresh" outside
echo kept > outside/target.txt
echo old > "$old/PORT08FD/page.htm"
ln -s "$work/outside/target.txt" "$old/link"
ln -s "$work/outside" "$old/folder"
echo new > "$fresh/page.htm"
find "$old" -exec touch -h -d '3 minutes ago' {} +
sed -i 's/^\[ZYMDConfiguration\]\r$/&\nUserExpirationMinutes=1\r/' "$ini"
start A a
purged() { [ ! -e "$old" ]; }
within 60 purged
report "a cache older than a minute is purged" $? "$(ls -lR "$old" 2> /dev/null)"
[[ -f "$fresh/page.htm" && $(cat outside/target.txt) = kept ]]
report "a newer cache and a link's target stay" $? "$(ls -lR "$fresh" outside)"
stop A
exit $failures

#!/usr/bin/env bash
# The server's own pages and "/Proxy" commands through the test harness, asked with curl and a
# cookie jar: login, logout and password change against an access list that TavSetup wrote,
# option pages, status reports, purge, tag commands, uploads, cross-site refusals, the certificate
# pages and single logins, over HTTPS. Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: root_pages_curl.sh <vlm_harness> <TavSetup>
set -u
harness=$1
tavsetup=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
wbem=/var/spool/tarvex/wbem
acl=$wbem/VLMZYMD.ACL
host=$(uname -n)

# Fixture forms of the extension base folder (the harness's working folder).
printf 'login page <!.StringHttpRequest=UserId>\n' > vlmlogin.htm
printf 'options page\n' > vlmopts.htm
printf 'devices page\n' > vlmdev.htm
printf 'log file page\n' > logfile.htm
printf 'default page\n' > default.htm
"$tavsetup" -pA:secret > /dev/null
"$tavsetup" -pO:op -f > /dev/null
"$tavsetup" -pU:'a b+c' -f > /dev/null
[ -f "$acl" ] || { echo "no access list"; exit 1; }

start() {
  "$harness" MarketingName:RootTest --option AnonymousAccess=disabled --option RequestLogging=enabled "$@" \
    > harness.out 2>&1 &
  pid=$!
  for _ in $(seq 600); do grep -q '^started port=' harness.out && break; sleep 0.1; done
  grep -q '^started port=2301' harness.out || { echo "harness did not start:"; cat harness.out; exit 1; }
  for _ in $(seq 600); do
    (echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1) && break
    sleep 0.1
  done
}
start

agent='X-Client: curl'
base=https://127.0.0.1:2381
plain=http://127.0.0.1:2301
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
# expect NAME TEXT CURL-ARGUMENTS...: the response (headers and body) must hold TEXT.
expect() {
  local name=$1 text=$2
  shift 2
  local response
  response=$(curl -s -i -k --max-time 120 --path-as-is "$@")
  [[ "$response" == *"$text"* ]]
  report "$name" $? "no '$text' in: $(echo "$response" | head -12)"
}
# refuse NAME TEXT CURL-ARGUMENTS...: the response must not hold TEXT.
refuse() {
  local name=$1 text=$2
  shift 2
  local response
  response=$(curl -s -i -k --max-time 120 --path-as-is "$@")
  [[ "$response" != *"$text"* ]]
  report "$name" $? "'$text' in: $(echo "$response" | head -12)"
}
# login JAR USER PASSWORD [REDIRECTURL]: a fresh cookie from the login page, then the form.
login() {
  local jar=$1
  rm -f "$jar"
  curl -s -k -o /dev/null -c "$jar" -H "$agent" "$base/vlmlogin.htm"
  curl -s -i -k --max-time 120 -b "$jar" -c "$jar" -H "$agent" \
    --data "user=$2&password=$3&redirecturl=${4:-ECHO/x}" "$base/Proxy/SSLLogin"
}
urlencoded() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote_plus(open(sys.argv[1], newline="").read()), end="")' "$1"; }
eventlog() { cat $(find /var/spool/tarvex -name VLMZYMD.LOG) 2>/dev/null; }

# ---- login page and login
expect "login page" 'login page ' -H "$agent" "$base/vlmlogin.htm"
expect "login page cookie" 'Set-Cookie: Tarvex-ZYMD=' -H "$agent" "$base/vlmlogin.htm"
answer=$(login admin.jar administrator secret)
[[ "$answer" == *"302"* && "$answer" == *"Location: /ECHO/x"* && "$answer" == *"VlmTav-Login: success"* ]]
report "login redirect" $? "$(echo "$answer" | head -8)"
expect "logged in" 'user=administrator' -b admin.jar -H "$agent" "$base/ECHO/x?rights=LEVEL4"
expect "anonymous before login" 'Location: /vlmlogin.htm?RedirectUrl=/ECHO/x' -H "$agent" "$base/ECHO/x"

# Table: redirect targets and passwords.
while IFS='|' read -r name user password redirect wanted; do
  answer=$(login t.jar "$user" "$password" "$redirect")
  [[ "$answer" == *"$wanted"* ]]
  report "login: $name" $? "no '$wanted' in $(echo "$answer" | head -8)"
done <<'EOF'
login page counts as empty|administrator|secret|vlmlogin.htm|Location: /
two slashes stay on this server|administrator|secret|%2F%2Fother.host/x|Location: /other.host/x
plus is a blank, %2B a plus|user|a+b%2Bc|ECHO/y|Location: /ECHO/y
wrong password|administrator|wrong|ECHO/x|Your login attempt was rejected.
EOF
eventlog | grep -q "Login Failed: as user 'administrator' from 127.0.0.1"
report "failed login logged" $? "$(eventlog | tail -5)"

# IP restriction set through the options page by the administrator.
expect "restriction on" 'options page' -b admin.jar -H "$agent" \
  "$base/vlmopts.htm?IPRestriction=enabled&AdministratorIPExclude=127.0.0.1"
expect "restricted login" 'Your login attempt was rejected.' -b r.jar -c r.jar -H "$agent" \
  --data 'user=administrator&password=secret' "$base/Proxy/SSLLogin"
eventlog | grep -A1 "Login Failed: as user 'administrator'" | grep -q "IP address restricted"
report "restriction logged" $? "$(eventlog | tail -5)"
expect "restriction off" 'options page' -b admin.jar -H "$agent" "$base/vlmopts.htm?IPRestriction=disabled"

# ---- requests another site sent change nothing
before=$(md5sum < "$acl")
expect "cross-site password change" ' 403 ' -b admin.jar -H 'Origin: https://other.example' \
  --data 'user=operator&password=x1&confpassword=x1' "$base/Proxy/SSLPwdChange"
[ "$(md5sum < "$acl")" = "$before" ]
report "list unchanged" $? "the access list changed"
expect "local administrator on" 'options page' -b admin.jar -H "$agent" \
  "$base/vlmopts.htm?LocalAccessEnabled=enabled&LocalAccessType=Administrator"
expect "local administrator" 'user=administrator' "$base/ECHO/x?rights=LEVEL4"
expect "shutdown with another referer" ' 403 ' -H 'Referer: https://other.example/page' "$base/Proxy/ShutdownHttp"
expect "shutdown from a cross site" ' 403 ' -H 'Sec-Fetch-Site: cross-site' "$base/Proxy/ShutdownHttp"
expect "runs on" 'method=GET' "$base/ECHO/x"
expect "local administrator off" 'options page' -b admin.jar -H "$agent" "$base/vlmopts.htm?LocalAccessEnabled=disabled"
expect "no local administrator" 'Location: /vlmlogin.htm' "$base/ECHO/x"

# ---- password change
login op.jar operator op > /dev/null
expect "change by operator" 'Only the Administrator is allowed to change passwords.' -b op.jar -H "$agent" \
  --data 'user=operator&password=n1&confpassword=n1' "$base/Proxy/SSLPwdChange"
expect "change by administrator" 'Password successfully changed.' -b admin.jar -c admin.jar -H "$agent" \
  --data 'user=operator&password=new1&confpassword=new1' "$base/Proxy/SSLPwdChange"
hash=$(printf 'operator:new1' | md5sum | cut -c1-32 | tr a-f A-F)
grep -qa "$hash" "$acl"
report "operator hash written" $? "no $hash in the list"
# The lock is held until the answer is in, however long the server's wait takes to run out.
python3 -c 'import fcntl, os, sys, time
f = open(sys.argv[1], "r+"); fcntl.lockf(f, fcntl.LOCK_EX); open("locked", "w").close()
while not os.path.exists("release"): time.sleep(0.1)' "$acl" &
locker=$!
for _ in $(seq 600); do [ -f locked ] && break; sleep 0.1; done
expect "change while locked" 'Login failed.' -b admin.jar -c admin.jar -H "$agent" \
  --data 'user=operator&password=new2&confpassword=new2' "$base/Proxy/SSLPwdChange"
touch release
wait "$locker"
answer=$(login op2.jar operator new1)
[[ "$answer" == *"VlmTav-Login: success"* ]]
report "old password still works" $? "$(echo "$answer" | head -5)"

# ---- options page and the login requirement
expect "LoginRequired=no by operator" 'options page' -b op2.jar -H "$agent" "$base/vlmopts.htm?LoginRequired=no"
expect "still required" 'Location: /vlmlogin.htm' -H "$agent" "$base/ECHO/x"
expect "LoginRequired=no by administrator" 'options page' -b admin.jar -H "$agent" "$base/vlmopts.htm?LoginRequired=no"
expect "anonymous reaches /ECHO" 'method=GET' -H "$agent" "$base/ECHO/x"
expect "LoginRequired=yes again" 'Location: /vlmlogin.htm' -b admin.jar -H "$agent" "$base/vlmopts.htm?LoginRequired=yes"
expect "required again" 'Location: /vlmlogin.htm' -H "$agent" "$base/ECHO/x"

# ---- /Proxy commands
expect "reconnect same version" ' 400 ' "$plain/Proxy/Reconnect?Version=4.5.0.1"
expect "reconnect same version over HTTPS" ' 400 ' "$base/Proxy/Reconnect?Version=4.5.0.1"
ip addr add 127.0.0.3/8 dev lo
refuse "reconnect from 127.0.0.3" ' 400 ' --interface 127.0.0.3 "$base/Proxy/Reconnect?Version=4.5.0.1"
refuse "reselect from 127.0.0.3" ' 200 ' --interface 127.0.0.3 "$base/Proxy/Reconnect?Flag=Reselect"
expect "port stays" 'user=administrator' -b admin.jar -H "$agent" "$base/ECHO/x?rights=LEVEL4"
key=$(curl -s -k "$base/Proxy/GetKey" | tr -d '\r' | grep -oE '^[0-9]{9,}$' | head -1)
now=$(date +%s)
[ -n "$key" ] && [ $((now - key)) -le 2 ] && [ $((key - now)) -le 2 ]
report "GetKey is the time" $? "key '$key' now $now"
summary=$(curl -s "$plain/Proxy/StatusReport?Type=summary")
[[ "$summary" == *$'ISAPIExtension=/ECHO\r\n'* && "$summary" == *$'\r\nExtensionCount=2\r' ]]
report "summary report" $? "$summary"
detail=$(curl -s -k "$base/Proxy/QNStatusReport")
[[ "$detail" == $'SSO=1\r\nSTE=1\r\nCommonHomePage=0\r\nISAPIExtension=/proxy\r\nHidden=yes\r\n'* ]]
report "detail report" $? "$(echo "$detail" | head -5)"

# Purge of the caller's own cache folder.
user=$(grep -o 'Tarvex-ZYMD[[:space:]]*[0-9A-F]*' admin.jar | awk '{print $2}' | cut -c9-12)
curl -s -k -o /dev/null -b admin.jar -H "$agent" "$base/vlmlogin.htm"
[ -d "$wbem/cache/USER$user" ]
report "cache folder made" $? "no $wbem/cache/USER$user"
touch "$wbem/cache/USER$user/marker"
expect "purge current" "Purge USER$user complete" -b admin.jar -H "$agent" "$base/Proxy/Purge?User=Current"
# The answer's own page is rendered into a new folder of that user.
[ ! -e "$wbem/cache/USER$user/marker" ]
report "cache folder removed" $? "$(ls -R "$wbem/cache/USER$user")"
expect "purge all needs a login" 'Location: /vlmlogin.htm' -H "$agent" "$base/Proxy/Purge?User=All"
expect "unknown option escaped" "'&lt;b&gt;x&lt;/b&gt;'" -b admin.jar -H "$agent" "$base/Proxy/Purge?%3Cb%3Ex%3C/b%3E"
expect "tag in a translation query" ' 400 ' "$base/Proxy/TranslateTag/ECHO?%3C!.StringHttpRequest=UserId%3E"

# Upload through code 2014: the stored name is the base name of the client's file.
printf 'uploaded\n' > passwd
expect "upload stored" "stored=$wbem/upload/passwd" -b admin.jar -H "$agent" \
  -F 'file=@passwd;filename=../../etc/passwd' "$base/ECHO/x?upload"
[ "$(cat "$wbem/upload/passwd" 2>/dev/null)" = uploaded ]
report "upload content" $? "$(ls -l "$wbem/upload" 2>&1)"

# The request log holds no password of a login sent as a GET.
curl -s -k -o /dev/null -H "$agent" "$base/Proxy/SSLLogin?user=administrator&password=secret"
requestlog=$(find /var/spool/tarvex -name CONFIG.LOG | head -1)
[ -n "$requestlog" ] && grep -q 'SSLLogin' "$requestlog" && ! grep -q secret "$requestlog"
report "request log redacted" $? "$(cat "$requestlog" 2>/dev/null | tail -3)"

# ---- certificates: a request, its import, a trusted server and its single login
curl -s -k -b admin.jar "$base/proxy/vlmgen_c.htm" |
  sed -n '/<textarea name="pkcs7_data"/,/<\/textarea>/p' | sed 's/.*<textarea[^>]*>//; s/<\/textarea>.*//' |
  sed '/^$/d' > req.pem
openssl req -in req.pem -verify -noout > /dev/null 2>&1 && openssl req -in req.pem -text -noout | grep -q sha256WithRSAEncryption
report "certificate request verifies" $? "$(head -3 req.pem)"
expect "request page for the operator" 'ACCESS DENIED - Administrator login required.' -b op2.jar "$base/proxy/vlmgen_c.htm"
expect "request page refused" ' 403 ' -b op2.jar "$base/proxy/vlmgen_c.htm"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=TestCA -keyout ca.key -out ca.pem 2> /dev/null
printf 'subjectAltName=DNS:%s,IP:127.0.0.1\nextendedKeyUsage=serverAuth\ncrlDistributionPoints=URI:http://ca.example/test.crl\n' \
  "$host" > ext.cnf
openssl x509 -req -in req.pem -CA ca.pem -CAkey ca.key -CAcreateserial -days 365 -sha256 -extfile ext.cnf \
  -out signed.pem 2> /dev/null
openssl crl2pkcs7 -nocrl -certfile signed.pem | sed 's/$/\r/' > p7.txt
expect "import" 'successfully imported from the PKCS' -b admin.jar --data "pkcs7_data=$(urlencoded p7.txt)" \
  "$base/proxy/vlmimp_c.htm"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj /CN=mgmt9 -keyout mgmt9.key -out mgmt9.pem 2> /dev/null
sed 's/$/\r/' mgmt9.pem > mgmt9.txt
expect "trusted certificate added" 'Certificate added.' -b admin.jar --data "AddQNCert=$(urlencoded mgmt9.txt)" \
  "$base/proxy/addQNCert"
expect "trusted certificate again" 'Certificate already exists' -b admin.jar --data "AddQNCert=$(urlencoded mgmt9.txt)" \
  "$base/proxy/addQNCert"
now=$(date +%s)
target="https://$host/ECHO/sso?rights=LEVEL4"
tkn=$(printf '%s' "$now:mgmt9:admin:4:$target" | openssl dgst -sha1 -sign mgmt9.key | od -An -v -tx1 | tr -d ' \n')
answer=$(curl -s -i -k -g -c sso.jar "$base/Proxy/SSO?TKN=$tkn&KEY=$now&QN=mgmt9&UN=admin&UA=4&URL=$target")
[[ "$answer" == *"Location: /ECHO/sso?rights=LEVEL4"* && "$answer" == *"Set-Cookie: Tarvex-ZYMD="* ]]
report "single login redirects" $? "$(echo "$answer" | head -8)"
expect "single login is the administrator" 'user=administrator' -b sso.jar "$base/ECHO/sso?rights=LEVEL4"

# ---- logout and shutdown
answer=$(curl -s -i -k -b admin.jar -c admin.jar -H "$agent" "$base/vlmlogout.htm")
[[ "$answer" == *"Location: /vlmlogin.htm?redirecturl="* ]]
report "logout redirect" $? "$(echo "$answer" | head -6)"
expect "anonymous after logout" 'Location: /vlmlogin.htm' -b admin.jar -H "$agent" "$base/ECHO/x"
expect "shutdown by operator" 'Location: /vlmlogin.htm' -b op2.jar -H "$agent" "$base/PROXY/SHUTDOWNHTTP"
login admin.jar administrator secret > /dev/null
expect "shutdown by administrator" 'Shutdown HTTP Server' -b admin.jar -H "$agent" "$base/PROXY/SHUTDOWNHTTP"
# On the standard port the HTTP shutdown leaves the proxy running; the proxy's own shutdown ends it.
expect "still serving" 'user=administrator' -b admin.jar -H "$agent" "$base/ECHO/x?rights=LEVEL4"
expect "proxy shutdown" 'Shutdown HTTP Proxy' -b admin.jar -H "$agent" "$base/Proxy/ShutdownProxy"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$pid" 2>/dev/null
report "harness ended" $? "still running"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ]
report "clean end" $? "status $status: $(tail -5 harness.out)"

# ---- after a restart the imported certificate serves, and the scan finds nothing to report
start
echo Q | timeout 10 openssl s_client -connect 127.0.0.1:2381 2> /dev/null | openssl x509 -noout -fingerprint > served.txt
openssl x509 -in signed.pem -noout -fingerprint > wanted.txt
cmp -s served.txt wanted.txt
report "imported certificate serves" $? "$(cat served.txt) vs $(cat wanted.txt)"
if command -v testssl > /dev/null; then
  testssl --quiet --color 0 --warnings off --protocols --std --fs --server-preference --vulnerable --server-defaults \
    --add-ca "$work/ca.pem" --jsonfile scan.json 127.0.0.1:2381 > scan.out 2>&1
  grep -q '"severity"' scan.json 2> /dev/null && ! grep -q -E '"severity" *: *"(MEDIUM|HIGH|CRITICAL)"' scan.json
  report "scan of the imported certificate" $? "$(grep -B4 -A2 -E '"severity" *: *"(MEDIUM|HIGH|CRITICAL)"' scan.json 2>/dev/null | head -30)"
else
  report "scan of the imported certificate" 1 "testssl is missing (scripts/deps installs testssl.sh)"
fi
kill -TERM "$pid"
wait "$pid"
pid=
echo "$failures failures"
[ "$failures" = 0 ]

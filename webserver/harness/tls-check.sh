#!/usr/bin/env bash
# HTTPS of the test harness as the agent on 2301: protocols and suites, the server's own
# certificate and key, the security cookie over TLS and secure-task records signed with
# openssl. Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: tls-check.sh <vlm_harness>
set -u
harness=$1
wbem=/var/spool/tarvex/wbem
host=$(uname -n)
work=$(mktemp -d)
pid=
stop() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  pid=
  if [[ $status -ne 0 ]] || grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/harness.out"; then
    echo "FAIL harness ended with $status:"
    cat "$work/harness.out"
    failures=$((failures + 1))
  fi
}
trap 'stop; rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
ok() { echo "ok   $1"; }
check() {  # check NAME COMMAND...: the command must succeed
  local name=$1
  shift
  if "$@" > check.out 2>&1; then ok "$name"; else fail "$name"; head -20 check.out; fi
}
start() {
  "$harness" MarketingName:TlsTest --option AnonymousAccess=enabled --option RequestLogging=enabled "$@" \
    > harness.out 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    grep -q '^started port=' harness.out && break
    sleep 0.1
  done
  grep -q '^started port=2301' harness.out || { echo "harness did not start:"; cat harness.out; exit 1; }
  for _ in $(seq 100); do
    (echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1) && break
    sleep 0.1
  done
}
handshake() {  # handshake OPTIONS...: 0 when the server completes a handshake
  echo Q | timeout 10 openssl s_client -connect 127.0.0.1:2381 "$@" > handshake.out 2>&1
  grep -q -E '^ *Cipher is [A-Z]|^New, TLSv1\.[23], Cipher is [A-Z]' handshake.out
}

# A management server's certificate in the certificate folder before the start.
mkdir -p "$wbem/certs"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj /CN=mgmt1 -keyout mgmt1.key \
  -out "$wbem/certs/mgmt1.pem" 2> /dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out mgmt2.key 2> /dev/null
start --option IpSecurity=enabled

check "TLS 1.2" handshake -tls1_2
check "TLS 1.3" handshake -tls1_3
if handshake -tls1_1 -cipher DEFAULT@SECLEVEL=0; then fail "TLS 1.1 refused"; else ok "TLS 1.1 refused"; fi
if handshake -tls1_2 -cipher AES128-SHA; then fail "AES128-SHA refused"; else ok "AES128-SHA refused"; fi
grep -q 'alert handshake failure' handshake.out && ok "refused by the server" || fail "refused by the server"

# The server ends a connection it closes after its answer with a close_notify: the client keeps
# the session and resumes it, a TLS 1.2 client without tickets through the server's session cache.
resumed() {  # resumed OPTIONS...: a second connection resumes the session of the first
  rm -f session.pem
  for round in 1 2; do
    printf 'GET /ECHO/x HTTP/1.0\r\n\r\n' | timeout 10 openssl s_client -connect 127.0.0.1:2381 -ign_eof "$@" \
      $([[ $round == 2 ]] && echo -sess_in session.pem) -sess_out session.pem > resume.out 2>&1
    grep -q -E '^HTTP/1\.[01] 200' resume.out || return 1
    if grep -q 'unexpected eof' resume.out; then return 1; fi
  done
  grep -q '^Reused,' resume.out
}
check "TLS 1.2 session resumed after the server's close" resumed -tls1_2 -no_ticket
check "TLS 1.3 session resumed after the server's close" resumed -tls1_3

openssl x509 -in "$wbem/cert.pem" -noout -text > cert.txt
check "3072-bit key" grep -q 'Public-Key: (3072 bit)' cert.txt
check "SHA-256 signature" grep -q 'Signature Algorithm: sha256WithRSAEncryption' cert.txt
check "subject" grep -q -F "Subject: C = US, ST = Calvane, L = Dunmere, O = Tarvex, OU = Tarvex Management HTTP Server, CN = $host" cert.txt
check "subjectAltName" grep -q -F "DNS:$host" cert.txt
check "file.pem 600" test "$(stat -c %a "$wbem/file.pem")" = 600
check "trusted certificates verify" openssl verify -CAfile "$wbem/clientca.pem" "$wbem/certs/mgmt1.pem"

# The security cookie over HTTPS.
ask() {  # ask COOKIE [CURL-ARGUMENTS...]: prints the headers and body of /ECHO/x?rights=LEVEL1
  local cookie=$1
  shift
  curl -s -i --max-time 20 --cacert "$wbem/cert.pem" --resolve "$host:2381:127.0.0.1" \
    ${cookie:+-H "Cookie: $cookie"} "$@" "https://$host:2381/ECHO/x?rights=LEVEL1"
}
token_of() { sed -n 's/^Set-Cookie: \(Tarvex-ZYMD=[0-9A-F]*\);.*/\1/p' | tr -d '\r'; }
first=$(ask "")
pattern='^Set-Cookie: Tarvex-ZYMD=[0-9A-F]{20}0001[0-9A-F]{32}; expires=[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT; path=/; SameSite=Lax; HttpOnly; Secure'
echo "$first" | tr -d '\r' | grep -q -E "$pattern" && ok "cookie format" || { fail "cookie format"; echo "$first" | head; }
t1=$(echo "$first" | token_of)
t2=$(ask "$t1" | token_of)
[[ ${t2:0:36} != "${t1:0:36}" && ${t2:12:12} == "${t1:12:12}" ]] && ok "accepted and rotated" || fail "accepted and rotated ($t1 $t2)"
t2b=$(ask "$t1" | token_of)
[[ ${t2b:12:12} == "${t1:12:12}" ]] && ok "last valid accepted" || fail "last valid accepted"
t3=$(ask "$t2" | token_of)
refused() {  # refused NAME COOKIE [CURL-ARGUMENTS...]: the answer's cookie names another session
  local name=$1 cookie=$2
  shift 2
  local next
  next=$(ask "$cookie" "$@" | token_of)
  [[ -n $next && ${next:20:4} != "${cookie:20:4}" ]] && ok "$name" || fail "$name ($cookie -> $next)"
}
t4=$(ask "$t3" | token_of)
refused "two rotations old" "$t2"
d1=${t4:40:1}
[[ $d1 == 0 ]] && d1=1 || d1=0
refused "D1 digit changed" "${t4:0:40}$d1${t4:41}"
refused "cut to 40" "${t4:0:40}"
refused "other address with IpSecurity" "$t4" --interface 127.0.0.2

# Secure-task records signed as management servers sign them.
sign() {  # sign KEYFILE KEY QN UN UA URL: the query of the record
  local text="$2:$3:$4:$5:$6"
  local tkn
  tkn=$(printf '%s' "$text" | openssl dgst -sha1 -sign "$1" | od -An -v -tx1 | tr -d ' \n')
  echo "TKN=$tkn&KEY=$2&QN=$3&UN=$4&UA=$5&URL=$6"
}
ste() {  # ste QUERY: headers and body of the transfer request
  curl -s -i -g --max-time 20 --cacert "$wbem/cert.pem" --resolve "$host:2381:127.0.0.1" \
    "https://$host:2381/PROXY/STE?$1"
}
now=$(date +%s)
target="https://$host/ECHO/x?rights=LEVEL4"
good=$(sign mgmt1.key "$now" mgmt1 admin 4 "$target")
answer=$(ste "$good")
echo "$answer" | grep -q 'rights=80000003' && echo "$answer" | grep -q 'group=administrator' &&
  echo "$answer" | grep -q '^Set-Cookie: Tarvex-ZYMD=' && ok "STE reaches /ECHO as administrator" ||
  { fail "STE reaches /ECHO as administrator"; echo "$answer" | head -20; }
log=$wbem/log/VLMZYMD.LOG
refusal() {  # refusal NAME QUERY REASON
  local answer
  answer=$(ste "$2")
  if echo "$answer" | head -1 | grep -q ' 403 ' && grep -q -F "$3" "$log"; then ok "$1"; else
    fail "$1"
    echo "$answer" | head -3
  fi
}
changed=$(sign mgmt1.key "$((now - 1))" mgmt1 admin 4 "$target")
last=${changed:4:1}
[[ $last == 0 ]] && last=1 || last=0
refusal "KEY 301 seconds old" "$(sign mgmt1.key "$((now - 301))" mgmt1 admin 4 "$target")" "Failed KEY validation ("
refusal "UA 5" "$(sign mgmt1.key "$now" mgmt1 admin 5 "$target")" "Invalid User Access level (5)."
refusal "five parameters" "$(sign mgmt1.key "$now" mgmt1 admin 4 "$target" | sed 's/&UN=admin//')" "Invalid parameters."
refusal "changed signature byte" "TKN=$last${changed:5}" "Failed signature validation."
refusal "repeated TKN" "$good" "Signature already used."
if grep -q 'TKN=' "$wbem/log/CONFIG.LOG"; then fail "CONFIG.LOG holds no TKN"; else ok "CONFIG.LOG holds no TKN"; fi
stop

for mode in TrustByName TrustByAll; do
  start --option TrustMode=$mode --option QNNameList=mgmt2
  refusal "$mode without a certificate" "$(sign mgmt2.key "$(date +%s)" mgmt2 admin 4 "$target")" \
    "Failed opening certificate file."
  stop
done

# A 1024-bit pair left by an older install is put aside and replaced.
openssl req -x509 -newkey rsa:1024 -nodes -days 30 -subj "/CN=$host" -keyout "$wbem/file.pem" \
  -out "$wbem/cert.pem" 2> /dev/null
old=$(cat "$wbem/cert.pem")
: > "$log"
start --option IpSecurity=enabled
check "1024-bit certificate kept aside" test "$(cat "$wbem/certmm.pem")" = "$old"
check "1024-bit key kept aside" test -s "$wbem/filemm.pem"
check "pair replaced" grep -q 'Public-Key: (3072 bit)' <(openssl x509 -in "$wbem/cert.pem" -noout -text)
check "rename logged" grep -q 'The problematic certificate was renamed certmm.pem' "$log"
check "new pair logged" grep -q 'A new private key and self signed certificate were generated.' "$log"
check "new pair serves" handshake -tls1_3
stop

# No file of the folder keeps a cookie digest or a signature.
digests=$(printf '%s\n' "$t1" "$t2" "$t3" "$t4" | cut -c37-68)
if grep -r -l -F -e "${good:4:64}" $(printf -- '-e %s ' $digests) "$wbem" | grep -v '/VLMZYMD.ACL$'; then
  fail "no digest in the folder"
else
  ok "no digest in the folder"
fi
exit $failures

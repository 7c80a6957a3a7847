#!/usr/bin/env bash
# The built-in page tags, the form search and translations through the test harness, asked with
# curl over HTTPS: fixture forms holding the tags, their scripts checked with node, the debug tags
# for the administrator and the operator with and without the debug forms, the event log view,
# forms per language and from archives, translation files. Runs inside the namespaces of
# webserver/harness/isolated.sh.
# Usage: page_tags_curl.sh <vlm_harness> <TavSetup>
set -u
harness=$1
tavsetup=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
wbem=/var/spool/tarvex/wbem
mkdir -p bare "$wbem/ini" "$wbem/homepage"
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

# ---- fixture forms of the "/" extension's folder (the harness's working folder) and of /BARE
cat > tags.frm <<'EOF'
<html><body><script>
<!.ObjectHTTPRequest>
<!.ObjectIsapiExtension>
<!.ObjectConnectionData>
<!.ObjectWorkingSet>
</script>
<p>cookie=[<!.StringUserCookie>]
<p>query=[<!.StringQueryString>]
<p>sec=[<!.StringCheckSecurity=NoSuchProperty>]
<p>trust=[<!.StringChecked=TrustByName>]
<p>admin=[<!.StringAdminPasswordExists>]
<p>checked=[<!.StringChecked=LocalAnonymous>|<!.StringChecked=LocalAdministrator>|<!.StringChecked=AnonymousAccess>|<!.StringChecked=RequestLogging>|<!.StringChecked=NoSuchFlag>]
</body></html>
EOF
printf '<script>\n<!.ObjectIsapiProperties>\n</script>\n' > bare/props.frm
printf '<!.ObjectNavigationTag>' > nav.frm
printf 'dump=[<!.DebugMemoryHexDump>]\nhold=[<!.DebugHoldRequests>]\nsearch=[<!.DebugSearchPaths>]\n' > dbg.frm
printf 'pools=[<!.DebugPoolInformation>]' > pools.frm
printf '<script>\n<!.ObjectConnectionData>\n<!.DebugActiveRequests>\n</script>\n' > act.frm
printf '<script>\n<!.ObjectDiscoveryData>\n</script>\n' > disc.frm
# Two whole records of 226 bytes and a partial third.
python3 - "$wbem/DISCOVER.DAT" <<'PY'
import struct, sys
def record(address, flags, update, interval, ident, name, broadcast, check, threshold, state):
    return (bytes(address) + struct.pack('<IIII', flags, update, interval, 0)[:12] + ident.ljust(64, b'\0') +
            name.ljust(136, b'\0') + struct.pack('<II', broadcast, check) + bytes([threshold, state]))
data = record([10, 0, 0, 5], 0x50000000, 86400, 30, b'ID-1', b'first "box" </script>', 3600, 7200, 4, 1)
data += record([10, 0, 0, 6], 0x10000000, 0, 60, b'ID-2', b'second', 0, 0, 5, 3)
data += data[:100]
open(sys.argv[1], 'wb').write(data)
PY
printf '<table><!.TableDisplayTags></table>' > tagtable.frm
printf 'log=[<!.LogFileInformation>]' > log.frm
printf '[<!=Post=vlmpdmsg>default text<!/Post>][<!=Post=../x>kept<!/Post>][<!=Shut>shut default<!/Shut>]' > text.frm
printf '[Name]\n' > "$wbem/ini/dummy.txt"
printf '[AgentConfiguration]\nName=Nav Agent\nVersion=1.2\nNavigationFile=nav.txt\n' > "$wbem/ini/agent.ini"
printf 'menu line one' > "$wbem/ini/nav.txt"

start() {
  "$harness" MarketingName:TagTest --bare "$work/bare" --option TrustMode=TrustByName "$@" > harness.out 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q '^started port=' harness.out && break; sleep 0.1; done
  grep -q '^started port=2301' harness.out || { echo "harness did not start:"; cat harness.out; exit 1; }
  for _ in $(seq 100); do
    (echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1) && break
    sleep 0.1
  done
}
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
base=https://127.0.0.1:2381
get() { curl -s -k --max-time 20 --path-as-is "$@"; }
login() {  # login JAR USER PASSWORD
  rm -f "$1"
  get -o /dev/null -c "$1" "$base/tags.htm"
  get -o /dev/null -b "$1" -c "$1" --data "user=$2&password=$3&redirecturl=tags.htm" "$base/Proxy/SSLLogin"
}
# js FILE EXPRESSION: runs the page's first script with node and prints the expression's value.
js() {
  node -e '
    const fs = require("fs"), vm = require("vm");
    const page = fs.readFileSync(process.argv[1], "latin1");
    const m = page.match(/<script[^>]*>([\s\S]*?)<\/script>/i);
    if (!m) { console.log("NO SCRIPT"); process.exit(0); }
    const context = {};
    try { vm.runInNewContext(m[1], context); } catch (e) { console.log("SCRIPT ERROR " + e.message); process.exit(0); }
    console.log(String(vm.runInNewContext(process.argv[2], context)));
  ' "$1" "$2"
}
# has NAME TEXT FILE / hasnt NAME TEXT FILE
has() { grep -qF -- "$2" "$3"; report "$1" $? "no '$2' in: $(head -c 600 "$3")"; }
hasnt() { ! grep -qF -- "$2" "$3"; report "$1" $? "'$2' in: $(head -c 600 "$3")"; }

nasty='"\</script><!.StringUserCookie>'
other=$(node -e 'console.log(JSON.stringify(process.argv[1]))' "/a$nasty")

# ---- without an access list: anonymous access, no administrator password
start --option AnonymousAccess=enabled
get "$base/tags.htm" > p0.htm
has "no administrator password" 'admin=[false]' p0.htm
stop

# held URL: another client's request line, still waiting for its headers, for the connection and
# request tables; the expression that finds it in a page's script.
hold_request() {
  exec 3<>/dev/tcp/127.0.0.1/2301
  printf 'GET /a%s HTTP/1.1\r\n' "$nasty" >&3
  sleep 0.3
}
release_request() { exec 3>&-; }

"$tavsetup" -pA:secret > /dev/null
"$tavsetup" -pO:op -f > /dev/null
start --option AnonymousAccess=disabled --option RequestLogging=enabled
login admin.jar administrator secret
login op.jar operator op

# ---- table of tag outputs
get -b admin.jar "$base/tags.htm" > p1.htm
has "administrator password follows the list" 'admin=[true]' p1.htm
has "unregistered property" 'sec=[NoPropertyFound]' p1.htm
has "trust mode checked" 'trust=[checked]' p1.htm
has "flags checked" 'checked=[checked|||checked|]' p1.htm
get -b admin.jar "$base/disc.htm" > p6.htm
[ "$(js p6.htm 'JSON.stringify(DiscoveryData.filter(d => d.Id.startsWith("ID-")).map(d => [d.Address, d.Type, d.Name, d.Id, d.Interval, d.Update, d.Broadcast, d.Check, d.Threshold, d.State, d.Master, d.Reachable]))')" = \
  '[[167772165,1342177280,"first \"box\" </script>","ID-1",30,"01/02/1970 00:00","01:00","02:00",4,1,2,2],[167772166,268435456,"second","ID-2",60,"--/--/---- --:--","--:--","--:--",5,3,0,2]]' ]
report "DISCOVER.DAT records" $? "$(js p6.htm 'JSON.stringify(DiscoveryData)')"
[ "$(js p1.htm 'JSON.stringify(IsapiExtension.filter(e => e.Name == "/BARE").map(e => e.Description))')" = '[""]' ]
report "extension without descriptions" $? "$(js p1.htm 'JSON.stringify(IsapiExtension)')"
[ "$(js p1.htm 'WorkingSet.Port')" = 2301 ]
report "working set object" $? "$(js p1.htm 'JSON.stringify(WorkingSet)')"
get -b admin.jar "$base/BARE/props.htm" > p2.htm
[ "$(js p2.htm 'IsapiProperties.map(p => p.Name).join(",") + "/" + IsapiPropertiesCount')" = 'FIRST/1' ]
report "properties end at a first JPN description" $? "$(js p2.htm 'JSON.stringify(IsapiProperties)')"
# The agent list is built by a configuration pass; a reconnect request without a version runs one.
get -o /dev/null "$base/Proxy/Reconnect"
for _ in $(seq 50); do
  get -b admin.jar "$base/nav.htm" > p3.htm
  grep -q 'ZYMOName=' p3.htm && break
  sleep 0.2
done
has "navigation: agent values" '//   Name=Nav Agent' p3.htm
has "navigation: file contents" $'//   Contents of NavigationFile=nav.txt\r\nmenu line one' p3.htm

# ---- outside text: script literals stay literals, HTML holds it as text, no tag runs
get -b admin.jar -b "probe=$nasty" "$base/tags.htm?q=$nasty" > p4.htm
query=$(js p4.htm 'HTTPRequest.Request')
[ "$query" = "q=$nasty" ]
report "query intact in the script" $? "$query"
cookie=$(js p4.htm 'HTTPRequest.Cookie')
[[ "$cookie" == *"probe=$nasty"* ]]
report "cookie intact in the script" $? "$cookie"
[ "$(js p4.htm 'ConnectionData.filter(c => c.Url == "/tags.htm").length')" -ge 1 ]
report "connection table" $? "$(js p4.htm 'JSON.stringify(ConnectionData)')"
has "cookie as HTML text" 'probe=&quot;&#92;&lt;/script&gt;&lt;!.StringUserCookie&gt;' p4.htm
has "query as HTML text" 'query=[q=&quot;&#92;&lt;/script&gt;&lt;!.StringUserCookie&gt;]' p4.htm
[ "$(grep -c '</script>' p4.htm)" = 1 ]
report "one script end" $? "$(grep -n '</script>' p4.htm)"
hold_request
get -b admin.jar "$base/act.htm" > p5.htm
release_request
[ "$(js p5.htm "ConnectionData.filter(c => c.Url == $other).length")" = 1 ]
report "another client's URL intact in the connection table" $? "$(js p5.htm 'JSON.stringify(ConnectionData)')"
[ "$(js p5.htm 'typeof ActiveHTTPRequest[0]')" = undefined ]
report "no active requests without the debug forms" $? "$(js p5.htm 'JSON.stringify(ActiveHTTPRequest)')"

# ---- debug tags without the debug forms
get -b admin.jar "$base/dbg.htm?Url=/tags.htm" > d1.htm
has "no forms: no dump for the administrator" 'dump=[]' d1.htm
has "no forms: holds answer the administrator" 'document.write' d1.htm
has "no forms: search answers the administrator" 'Selected File:' d1.htm
get -b admin.jar "$base/tagtable.htm" > d2.htm
grep -A1 -F '&lt;!.DebugMemoryHexDump&gt;' d2.htm | grep -qF 'This is a reserved tag for internal use only.'
report "no forms: mode -1 writes the reserved text" $? "$(grep -A1 -F 'DebugMemoryHexDump' d2.htm | head -3)"

# ---- with the debug forms
printf 'debug page\n' > "$wbem/homepage/debug.frm"
get -b admin.jar "$base/pools.htm" > d3.htm
address=$(grep -o "Data = [0-9A-F]*'>[ 0-9]*</b> bytes" d3.htm | awk '$4 >= 32 {print $3}' | tr -d "'>" | head -1)
[ -z "$address" ] && address=$(grep -o "title='Block = [0-9A-F]* Data = [0-9A-F]*'>" d3.htm | head -1 | sed "s/.*Data = //; s/'>//")
get -b admin.jar "$base/dbg.htm?Address=$address&Size=16&HoldUrl=/held.htm&Hold=Hold+Url&Url=/tags.htm" > d4.htm
has "administrator: dump heading" 'Display <b>16</b> bytes starting at' d4.htm
grep -qE '^[0-9A-F]{16}: ([0-9A-F]{2} ){16}' d4.htm
report "administrator: dump line of a pool block" $? "address '$address': $(head -c 400 d4.htm)"
has "administrator: held URL listed" '/held.htm' d4.htm
has "administrator: search table" 'tags.frm</b>' d4.htm
get -b op.jar "$base/dbg.htm?Address=$address&Size=16&HoldUrl=/held2.htm&Hold=Hold+Url&Url=/tags.htm" > d5.htm
has "operator: nothing" $'dump=[]\nhold=[]\nsearch=[]' d5.htm
get -b admin.jar "$base/dbg.htm?Address=$address&Size=100000" > d6.htm
hasnt "dump larger than the block" ': 00 ' d6.htm
get -b admin.jar "$base/dbg.htm" > d7.htm
hasnt "operator held nothing" '/held2.htm' d7.htm
get -b admin.jar "$base/dbg.htm?HoldUrl=/held.htm&Hold=Release+Url" > d8.htm
hasnt "released" '/held.htm<' d8.htm
get -b admin.jar "$base/dbg.htm?Url=/x/../../etc/passwd" > d9.htm
has "dotted URL: no search rows" 'search=[]' d9.htm
hold_request
get -b admin.jar "$base/act.htm" > d10.htm
get -b op.jar "$base/act.htm" > d11.htm
release_request
[ "$(js d10.htm "ActiveHTTPRequest.filter(r => r.FullUri == $other).length")" = 1 ]
report "administrator: another client's URL intact in the request table" $? "$(js d10.htm 'JSON.stringify(ActiveHTTPRequest)')"
[ "$(js d11.htm 'ActiveHTTPRequest.length')" = 0 ]
report "operator: no request table" $? "$(js d11.htm 'JSON.stringify(ActiveHTTPRequest)')"
rm "$wbem/homepage/debug.frm"

# ---- the event log as a ring file
get -o /dev/null -c x.jar "$base/tags.htm"
get -o /dev/null -b x.jar --data 'user=a<b>c&password=wrong' "$base/Proxy/SSLLogin"
get -b admin.jar "$base/log.htm" > l1.htm
has "administrator: event log escaped" "a&lt;b&gt;c" l1.htm
status=$(get -o l2.htm -w '%{http_code}' -b op.jar "$base/log.htm")
[ "$status" = 403 ] && ! grep -qF 'a&lt;b&gt;c' l2.htm
report "operator: 403" $? "status $status: $(head -c 300 l2.htm)"

# ---- form search per language
mkdir -p GER ENG
while IFS='|' read -r name files wanted; do
  rm -f GER/lang.frm ENG/lang.frm lang.frm
  for f in $files; do printf '%s' "$f" > "$f"; done
  answer=$(get -b admin.jar -H 'Accept-Language: de' "$base/lang.htm")
  [ "$answer" = "$wanted" ]
  report "language: $name" $? "'$answer'"
done <<'EOF'
only in the request's language|GER/lang.frm ENG/lang.frm lang.frm|GER/lang.frm
only in ENG|ENG/lang.frm lang.frm|ENG/lang.frm
without a language|lang.frm|lang.frm
EOF
printf 'home copy' > "$wbem/homepage/both.htm"
printf 'extension form' > both.frm
[ "$(get -b admin.jar "$base/both.htm")" = 'extension form' ]
report "home-page .htm against an extension .frm" $? "$(get -b admin.jar "$base/both.htm")"
mkdir -p z
printf 'from the archive <!.StringCheckSecurity=NoSuchProperty>' > z/zipped.frm
head -c 5000 /dev/zero | tr '\0' 'a' > z/big.txt
(cd z && zip -q -0 "$wbem/homepage/homepage.zip" zipped.frm)
[ "$(get -b admin.jar "$base/zipped.htm")" = 'from the archive NoPropertyFound' ]
report "stored archive member rendered" $? "$(get -b admin.jar "$base/zipped.htm")"
rm "$wbem/homepage/homepage.zip"
(cd z && zip -q -9 "$wbem/homepage/homepage.zip" big.txt zipped.frm)
status=$(get -o /dev/null -w '%{http_code}' -b admin.jar "$base/zipped.htm")
[ "$status" = 404 ]
report "compressed first member: no form" $? "status $status"

# ---- translations
mkdir -p "$wbem/homepage/GER"
printf '<!=Post>Zertifikat geholt.<!/Post>' > "$wbem/homepage/GER/vlmpdmsg.fmg"
printf '<!=Post>outside<!/Post>' > "$work/x.fmg"
printf '<!/Shut>text<!=Shut>late<!/Shut>' > GER/text.fmg
answer=$(get -b admin.jar -H 'Accept-Language: de' "$base/text.htm")
[ "$answer" = '[Zertifikat geholt.][kept][]' ]
report "translations" $? "'$answer'"

stop
[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"

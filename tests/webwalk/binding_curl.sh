#!/usr/bin/env bash
# The configuration application on the daemon's web server, asked with curl over HTTPS: the
# front-end document, the application variables, access by login and path, the requests that must
# not reach the dialog engine, and the controller choice, warnings, data and error pages through the
# real chain on a copy of the example machine, their scripts run in node under a stub LoadString.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: binding_curl.sh <bin folder> <example machine>
set -u
source "$(cd "$(dirname "$0")" && pwd)/daemon.sh"

get() {  # get JAR PATH [CURL-ARGUMENTS...]: the body
  local jar=$1 path=$2
  shift 2
  curl -s -k --max-time 30 --path-as-is -b "$jar" "$@" "$base$path"
}
post() {  # post JAR PATH BODY [CURL-ARGUMENTS...]
  local jar=$1 path=$2 body=$3
  shift 3
  curl -s -k --max-time 60 --path-as-is -b "$jar" --data "$body" "$@" "$base$path"
}
# The data block of a page as a script.
data() { awk '/<script id="data">/ { on = 1; next } /^<\/script>/ { on = 0 } on'; }
# run_js EXPRESSION: evaluates the data block on standard input, then prints the expression.
run_js() {
  node -e '
    const vm = require("vm");
    const context = { LoadString: (tag) => "[" + tag + "]", console };
    vm.createContext(context);
    vm.runInContext(require("fs").readFileSync(0, "utf8"), context);
    console.log(vm.runInContext(process.argv[1], context));' "$1"
}
journal_size() { stat -c %s journal.txt 2>/dev/null || echo 0; }

start -d
login admin.jar administrator secret
login operator.jar operator op
grep -q Tarvex-ZYMD admin.jar && grep -q Tarvex-ZYMD operator.jar
report "both logged in" $? "$(cat admin.jar operator.jar)"

# ---- the front-end document, byte for byte
printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8" ?>' '<!DOCTYPE WTK_ClientZYMO SYSTEM "wtksupport_1_0.dtd">' \
  '<WTK_ClientZYMO>' '<ZYMOInfo>' '<Name>Sorbix</Name>' '<Version>6.20.9.0</Version>' '<Description>Sorbix</Description>' \
  '<RegisteredName>SBX-QN</RegisteredName>' '<RequestPage>SBX-PSM.htm</RequestPage>' \
  '<HelpPage>/SBX-QN/help/HELP_frame.htm</HelpPage>' '<DeviceDiscovery Owns="false" >' '</DeviceDiscovery>' \
  '</ZYMOInfo>' '<Devices>' '<Device>' '<Type> <Any /></Type>' '<Class> <ArrayController /> </Class>' \
  '<Instance> <Any /> </Instance>' '<Operations>' '<SingleDeviceOperation>' '<Name>Configure</Name>' \
  '<Description>Configure the Array Controller using the Sorbix</Description>' '</SingleDeviceOperation>' \
  '</Operations>' '</Device>' '</Devices>' '</WTK_ClientZYMO>' > expected.xml
get operator.jar /SBX-QN/wtksupport.xml > got.xml
cmp -s expected.xml got.xml
report "front-end document" $? "$(diff <(cat -A expected.xml) <(cat -A got.xml) | head -5)"

# ---- the application variables
application() {  # application NAME WANTED...
  local name=$1 page
  shift
  page=$(get admin.jar /SBX-QN/app.htm)
  local missing=""
  for wanted in "$@"; do [[ "$page" == *"$wanted"* ]] || missing="$missing '$wanted'"; done
  [ -z "$missing" ]
  report "$name" $? "no$missing in: $(echo "$page" | data)"
}
application "application variables after -d" 'isLocalOnly = true;' 'applicationVersion = "6.20.9.0";' \
  'isOnDovetrack = false;'

# ---- access by login and path
template='<iframe id="application"'
login_page='Please log in'
while IFS='|' read -r name path; do
  for who in admin operator; do
    body=$(get $who.jar "$path")
    wanted=$template
    [ $who = operator ] && wanted=$login_page
    [[ "$body" == *"$wanted"* ]]
    report "$name as $who" $? "$(echo "$body" | head -3)"
  done
done <<'CASES'
the frame|/SBX-QN/SBX.HTM
two slashes|/SBX-QN//SBX.HTM
a dot|/SBX-QN/./SBX.HTM
a proxy prefix|/SBX-QN/Proxy/1_2_3_4/5/SBX.HTM
CASES

# An unlisted template goes to both; only the administrator's holds the page's data.
post admin.jar /SBX-QN/DATA.htm 'SOURCE=CC-00' > /dev/null
body=$(get admin.jar /SBX-QN/LB-00.htm | data)
[[ "$body" == *'userTag = "'* && "$body" == *'serverOS = "Win32";'* ]]
report "unlisted template for the administrator" $? "$body"
body=$(get operator.jar /SBX-QN/LB-00.htm)
[[ "$body" == *'<title>Arrays</title>'* && "$body" != *'userTag'* && "$body" != *'serverOS'* ]]
report "unlisted template for the operator, without data" $? "$(echo "$body" | data)"
body=$(post operator.jar /SBX-QN/LB-00.htm 'SOURCE=CC-00')
[[ "$body" == *"$login_page"* ]]
report "operator's post" $? "$(echo "$body" | head -3)"

# Other cookies before the security cookie: served as that login.
token=$(awk '$6 == "Tarvex-ZYMD" { print $7 }' admin.jar | tail -1)
others="pref=$(head -c 600 /dev/zero | tr '\0' 'p')"
body=$(curl -s -k --max-time 20 -H "Cookie: $others; Tarvex-ZYMD=$token" "$base/SBX-QN/SBX.HTM")
[[ "$body" == *"$template"* ]]
report "600 bytes of other cookies" $? "$(echo "$body" | head -3)"

# Another machine while remote access is off.
curl -s -k --max-time 20 --interface 127.0.0.2 -b admin.jar -o /dev/null "$base/SBX-QN/SBX.HTM"
code=$?
[ $code = 52 ]
report "127.0.0.2 after -d" $? "curl exit $code"

# Requests that must not reach the engine: an empty reply and no driver call.
before=$(journal_size)
while IFS='|' read -r name path body header; do
  post admin.jar "$path" "$body" ${header:+-H "$header"} -o /dev/null
  code=$?
  [ $code = 52 ]
  report "$name" $? "curl exit $code"
done <<'CASES'
a post to the save page of the scripting mode|/SBX-QN/CLI_RVK_SAVE.HTM|SOURCE=CC-00&SAVE=DEFAULT|
a post whose source is a scripting page|/SBX-QN/CC-00.htm|SOURCE=CLI_RVK_INPUT_CONFIG&DISCOVER=DEFAULT|
CASES
# A post from another site is refused with an answer.
code=$(post admin.jar /SBX-QN/CC-00.htm 'SOURCE=CC-INIT&DISCOVER=DEFAULT' -H 'Origin: https://other.example' \
  -o /dev/null -w '%{http_code}')
[ "$code" = 403 ]
report "a post from another site is forbidden" $? "status $code"
[ "$(journal_size)" = "$before" ]
report "no driver call for them" $? "journal $before -> $(journal_size) bytes"

# ---- the pages through the real chain
choices=$(post admin.jar /SBX-QN/CC-00.htm 'SOURCE=CC-INIT&DISCOVER=DEFAULT' | data)
listed=$(echo "$choices" | run_js 'numErrors + " " + numChoices + " " + option.map((o, i) => i == 4 ? "BOX" : o.name.parm[1]).join(",")')
# The ida controller, the two CISS controllers, then the external controllers
# by their boxes: of the redundant pair only its active controller.
[ "$listed" = "0 7 3,2,4,CHS7700-0107,BOX,CHS7700-0412,CHS7700-0311" ]
report "controller choice in discovery order" $? "$listed"
pair=$(echo "$choices" | run_js 'option.filter((o) => o.isRedundant).map((o) => o.name.parm[1] + " " + o.isPrimary).join(",")')
[ "$pair" = "CHS7700-0107 true" ]
report "the pair's active controller, marked so" $? "$pair"
# The box name comes back as its text, and nothing of it reaches the page as markup.
shown=$(echo "$choices" | run_js 'option[4].name.parm[1].replace(/&lt;/g, "<").replace(/&gt;/g, ">")
  .replace(/&quot;/g, "\"").replace(/&#39;/g, "'"'"'").replace(/&amp;/g, "&")')
[ "$shown" = "$hostile" ]
report "the box name as its text" $? "$shown"
! echo "$choices" | grep -qF -e '<!#' -e '</script'
report "no markup of the box name in the page" $? "$(echo "$choices" | grep -F -e '<!#' -e '</script' | head -3)"
# The controller with the failed drive, in slot 2.
first=$(echo "$choices" | run_js 'option.find((o) => o.slot == "2").focusTag')

warnings=$(post admin.jar /SBX-QN/WARNINGS.htm "SOURCE=CC-00&FOCUS=$first" | data)
failed=$(echo "$warnings" | run_js '
  option.filter((o) => o.errorCode == "274").map((o) => o.errorCode + " " + o.messageType + " " + o.name.text +
    " " + o.name.parm.slice(0, o.name.parmLength).join("/")).join(";")')
[[ "$failed" == "274 0 [PX_TAG_ERR_PHYS_DRIVE_FAILED] "* ]]
report "warnings name the failed drive" $? "$failed / $(echo "$warnings" | run_js 'JSON.stringify(option)')"
echo "     $failed"

data_page=$(post admin.jar /SBX-QN/DATA.htm "SOURCE=WARNINGS&FOCUS=$first" | data)
[[ "$(echo "$data_page" | head -1)" == 'userTag = "'* && "$(echo "$data_page" | tail -1)" == 'serverOS = "Win32";' ]]
report "data: the user tag first, the server system last" $? "$data_page"

# A second login asks for the controller the first one holds.
login second.jar administrator secret
post admin.jar /SBX-QN/WARNINGS.htm "SOURCE=CC-00&FOCUS=$first" > /dev/null
critical=$(post second.jar /SBX-QN/WARNINGS.htm "SOURCE=CC-00&FOCUS=$first")
[[ "$critical" == *'<title>CriticalError</title>'* ]]
report "the second login gets the critical error page" $? "$(echo "$critical" | head -2)"
message=$(echo "$critical" | data | run_js 'option.name.text + " " + option.name.parm[0] + " " + sourcePage + " " + canOverride')
[ "$message" = "[PX_TAG_LOCKED_BY_OTHER_USER] 2564 CC-00.htm true" ]
report "locked by the other user, may override" $? "$message"
echo "$critical" | data | grep -A1 'canOverride = false;' | grep -q 'canOverride = true;'
report "canOverride false, then true" $? "$(echo "$critical" | data | tail -3)"

# ---- two logins posting in parallel get their own pages
for i in $(seq 20); do post admin.jar /SBX-QN/CC-00.htm 'SOURCE=CC-00' > "cc.$i" & done
for i in $(seq 20); do post second.jar /SBX-QN/DATA.htm 'SOURCE=CC-00' > "data.$i" & done
wait
mixed=0
for i in $(seq 20); do
  grep -q 'numChoices = ' "cc.$i" && ! grep -q 'serverOS' "cc.$i" || mixed=$((mixed + 1))
  grep -q 'serverOS = "Win32";' "data.$i" && ! grep -q 'numChoices' "data.$i" || mixed=$((mixed + 1))
done
[ $mixed = 0 ]
report "parallel posts of two logins" $? "$mixed responses without their own page"

stop
report "stopped after -d" $? "still running"

# ---- the exit marker and remote access
MARLOW_SBXQN_EXIT_MARKER_FILE= start -R
login admin.jar administrator secret
application "application variables after -R with the marker set empty" 'isLocalOnly = false;' 'isOnDovetrack = true;'
body=$(curl -s -k --max-time 20 --interface 127.0.0.2 -b admin.jar "$base/SBX-QN/SBX.HTM")
[[ "$body" == *"$template"* ]]
report "127.0.0.2 after -R" $? "$(echo "$body" | head -3)"
stop
report "stopped after -R" $? "still running"

# ---- anonymous access: a request the server hands no cookie
"$bin/TavSetup" -l:anon -f > /dev/null
start -d
curl -s -k --max-time 20 -o /dev/null -H 'Tarvex-WBEM-Flags: NoCookie' "$base/SBX-QN/LB-00.htm"
code=$?
[ $code = 52 ]
report "anonymous without a cookie" $? "curl exit $code"
body=$(curl -s -k --max-time 20 "$base/SBX-QN/LB-00.htm")
[[ "$body" == *'<title>Arrays</title>'* ]]
report "anonymous with the server's cookie" $? "$(echo "$body" | head -3)"
stop
"$bin/TavSetup" -l:none -f > /dev/null

# ---- a stop during a request that a slow controller holds up
printf 'fault = op=bmic:0x11 controller=0 sense=3/0x11/0x00 delay-ms=3000\n' > fault.txt
sed -i '/^\[machine\]/r fault.txt' machine.txt
start -d
login admin.jar administrator secret
post admin.jar /SBX-QN/CC-00.htm 'SOURCE=CC-INIT&DISCOVER=DEFAULT' -o /dev/null &
slow=$!
sleep 1
stop
report "stopped during a slow request" $? "still running"
wait $slow

finish

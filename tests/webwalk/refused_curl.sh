#!/usr/bin/env bash
# Changes the services refuse, posted with curl to the daemon on a copy of the example machine:
# a stripe size the migration does not offer, a creation size on a configured logical drive and,
# with the first controller's logical drives gone, a rebuild priority. Each answers the error
# page, the save that follows writes no configuration, and the read-back of the stopped machine
# shows it unchanged; an offered stripe through the same steps is saved. Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: refused_curl.sh <bin folder> <example machine> <read-back program>
set -u
here=$(cd "$(dirname "$0")" && pwd)
readback=$(realpath "$3")
source "$here/daemon.sh"

post() {  # post PATH BODY: the body of the answer
  curl -s -k --max-time 60 --path-as-is -b admin.jar --data "$2" "$base$1"
}
data() { awk '/<script id="data">/ { on = 1; next } /^<\/script>/ { on = 0 } on'; }
value() { sed -n "s/^$1 = \"\\(.*\\)\";\$/\\1/p" | head -1; }
# Writes of a configuration or of the controller parameters in the journal.
config_writes() { grep 'dir=write' journal.txt 2> /dev/null | grep -cE 'cdb=27[0-9a-f]{10}(51|54|63)'; }

# Opens the controller in slot 2 for the administrator; sets tag and ctr.
open_controller() {
  login admin.jar administrator secret
  local slot
  slot=$(post /SBX-QN/CC-00.htm 'SOURCE=CC-INIT&DISCOVER=DEFAULT' | data |
    awk '/focusTag/ { tag = $3 } /\.slot = "2"/ { gsub(/[";]/, "", tag); print tag; exit }')
  post /SBX-QN/WARNINGS.htm "SOURCE=CC-00&FOCUS=$slot" > /dev/null
  tag=$(post /SBX-QN/DATA.htm "SOURCE=WARNINGS&FOCUS=$slot" | data | value userTag)
  ctr=$(post /SBX-QN/UB-00.htm "SOURCE=DATA&FOCUS=$slot&TAG=$tag" | data | value focusTag)
  [ -n "$tag" ] && [ -n "$ctr" ]
  report "the controller in slot 2 is open" $? "tag '$tag' key '$ctr'"
}

# refused NAME SOURCE TARGET FOCUS COMMANDS CODE: the post answers the error page with CODE.
refused() {
  local page
  page=$(post "/SBX-QN/$3.htm" "SOURCE=$2&FOCUS=$4&TAG=$tag&$5")
  [[ "$page" == *'<title>CriticalError</title>'* ]] && echo "$page" | data | grep -qF "option.name.parm[0] = \"$6\";"
  report "$1 is refused with $6" $? "$(echo "$page" | data | head -12)"
}

# save NAME: saves from the save page; no configuration is written.
save() {
  local before
  before=$(config_writes)
  post /SBX-QN/UB-00.htm "SOURCE=UB-MVD-04&FOCUS=$ctr&TAG=$tag&SAVE=DEFAULT" > /dev/null
  [ "$(config_writes)" = "$before" ]
  report "the save after $1 writes no configuration" $? "$(grep 'dir=write' journal.txt | tail -3)"
}

read_back "$readback" before.txt "the read-back before"
start -d
open_controller
ld0="${ctr}ARY0000-LD0000-"
refused "a stripe of 7 sectors" UB-MVD-03 UB-MVD-04 "$ld0" 'STRIPE=7' 1063
refused "a stripe the level does not offer" UB-MVD-03 UB-MVD-04 "$ld0" 'STRIPE=512' 1063
save "the refused stripes"
refused "a creation size on a configured drive" UB-CD-03 UB-CD-04 "$ld0" 'LDRIVE_SIZE=32640' 2561
save "the refused creation size"
stop
report "stopped" $? "still running"
read_back "$readback" after.txt "the read-back after"
diff before.txt after.txt > /dev/null
report "the machine is unchanged" $? "$(diff before.txt after.txt)"

# The same steps with a stripe on offer save it: the refusals above are not of the path.
start -d
open_controller
page=$(post /SBX-QN/UB-MVD-04.htm "SOURCE=UB-MVD-03&FOCUS=$ld0&TAG=$tag&STRIPE=64")
[[ "$page" != *'<title>CriticalError</title>'* ]]
report "a stripe on offer is taken" $? "$(echo "$page" | data | head -12)"
writes=$(config_writes)
post /SBX-QN/UB-00.htm "SOURCE=UB-MVD-04&FOCUS=$ctr&TAG=$tag&SAVE=DEFAULT" > /dev/null
[ "$(config_writes)" -gt "$writes" ]
report "its save writes the configuration" $? "$(grep 'dir=write' journal.txt | tail -3)"
stop
report "stopped after the migration" $? "still running"
read_back "$readback" migrated.txt "the read-back after the migration"
grep -q ' logical 0 array A raid 3 stripe 64 ' migrated.txt
report "the drive has the new stripe" $? "$(grep ' logical 0 ' migrated.txt)"

# A controller without logical drives: only the current priority is offered, another is refused.
sed -i '/^\[controller 0\]/,/^\[controller 1\]/{/^logical = /d}' machine.txt
read_back "$readback" bare.txt "the read-back of the bare controller"
start -d
open_controller
choices=$(post /SBX-QN/UB-CS-02.htm "SOURCE=UB-CS-01&FOCUS=$ctr&TAG=$tag" | data | grep -c 'option\[[0-9]*\] = new Object')
[ "$choices" = 1 ]
report "one rebuild priority is offered" $? "$choices choices"
refused "a rebuild priority" UB-CS-02 UB-CS-03 "$ctr" 'REBUILD_PRIORITY=HIGH' 2823
save "the refused priority"
stop
report "stopped again" $? "still running"
read_back "$readback" bare-after.txt "the read-back after the priority"
diff bare.txt bare-after.txt > /dev/null
report "the bare controller is unchanged" $? "$(diff bare.txt bare-after.txt)"

finish

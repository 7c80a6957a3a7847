#!/usr/bin/env bash
# TavSetup beside the running daemon: a password the login cannot take is refused, the longest
# one it takes logs in, and a password change in the browser keeps what TavSetup wrote meanwhile,
# also when the two race.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: login_files.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"
acl=/var/spool/tarvex/wbem/VLMZYMD.ACL

# logs_in USER PASSWORD: whether the login is answered with its success mark.
logs_in() {
  rm -f try.jar
  curl -s -k -o /dev/null -c try.jar --max-time 60 "$base/vlmlogin.htm"
  curl -s -k -o /dev/null -D try.headers -b try.jar -c try.jar --max-time 60 \
    --data-urlencode "user=$1" --data-urlencode "password=$2" --data "redirecturl=SBX-QN/SBX.HTM" \
    "$base/Proxy/SSLLogin"
  grep -q '^VlmTav-Login: success' try.headers
}
# change JAR USER PASSWORD: the browser's password change, by the administrator of the jar.
change() {
  curl -s -k -b "$1" -c "$1" --max-time 60 --data "user=$2&password=$3&confpassword=$3" "$base/Proxy/SSLPwdChange"
}
# hash_of GROUP: the password hash the access list holds for the group.
hash_of() {
  python3 - "$acl" "$1" << 'EOF'
import sys
data = open(sys.argv[1], "rb").read()
for at in range(25, len(data) - 265, 266):
    if data[at + 8:at + 72].split(b"\0")[0].decode() == sys.argv[2]:
        print(data[at + 200:at + 232].decode())
EOF
}
md5() { printf '%s' "$1" | md5sum | cut -c1-32 | tr a-f A-F; }
repeat() { printf "%${2}s" '' | tr ' ' "$1"; }

# ---- the longest password of each group logs in; one character more is refused
for group in administrator:A:240 operator:O:245 user:U:249; do
  IFS=: read -r name letter limit <<< "$group"
  "$bin/TavSetup" "-p$letter:$(repeat q "$limit")" -f > setup.out
  [ $? = 6 ]
  report "$name: $limit characters are taken" $? "$(cat setup.out)"
  before=$(md5sum < "$acl")
  "$bin/TavSetup" "-p$letter:$(repeat q $((limit + 1)))" -f > setup.out
  code=$?
  [ $code = 3 ] && [ "$(cat setup.out)" = "Invalid Parameter for specified switch!" ] && [ "$(md5sum < "$acl")" = "$before" ]
  report "$name: $((limit + 1)) characters are refused" $? "exit $code: $(cat setup.out)"
done
start -d
for group in administrator:240 operator:245 user:249; do
  IFS=: read -r name limit <<< "$group"
  logs_in "$name" "$(repeat q "$limit")"
  report "$name logs in with $limit characters" $? "$(head -3 try.headers)"
done
stop
"$bin/TavSetup" -pA:secret -f > /dev/null
"$bin/TavSetup" -pO:op -f > /dev/null
"$bin/TavSetup" -pU:user0 -f > /dev/null

# ---- TavSetup changes the user's password while the daemon runs; the administrator then
# changes the operator's in the browser
start -d
login admin.jar administrator secret
"$bin/TavSetup" -pU:live1 -f > setup.out
[ $? = 6 ]
report "TavSetup changes the user's password" $? "$(cat setup.out)"
answer=$(change admin.jar operator newop)
[[ "$answer" == *"Password successfully changed."* ]]
report "the browser changes the operator's password" $? "$answer"
[ "$(hash_of user)" = "$(md5 user:live1)" ] && [ "$(hash_of operator)" = "$(md5 operator:newop)" ]
report "the access list holds both changes" $? "user $(hash_of user), operator $(hash_of operator)"
logs_in user user0
report "the running daemon keeps the list it read" $? "$(head -3 try.headers)"

# ---- twenty changes of each, raced
for i in $(seq 20); do "$bin/TavSetup" "-pU:race$i" -f > /dev/null; done &
setup=$!
for i in $(seq 20); do change admin.jar operator "op$i" > "change$i.out"; done
wait $setup
changed=$(grep -l 'Password successfully changed.' change*.out | wc -l)
[ "$changed" = 20 ]
report "every browser change is made" $? "$changed of 20"
[ "$(hash_of user)" = "$(md5 user:race20)" ] && [ "$(hash_of operator)" = "$(md5 operator:op20)" ]
report "the last change of each is kept" $? "user $(hash_of user), operator $(hash_of operator)"
stop
report "stopped" $? "still running"

start -d
logs_in user race20
report "after a restart the user logs in with TavSetup's password" $? "$(head -3 try.headers)"
logs_in operator op20
report "and the operator with the browser's" $? "$(head -3 try.headers)"
stop
report "stopped again" $? "still running"
finish

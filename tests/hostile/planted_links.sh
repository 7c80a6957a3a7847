#!/usr/bin/env bash
# Links planted in the place of the files the daemon writes: each target keeps its bytes and
# its mode, and what the daemon makes is writable by its owner alone.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: planted_links.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"

wbem=/var/spool/tarvex/wbem
planted=(VLMZYMD.CFG homepage/vlmzymd.ini log/VLMZYMD.LOG log/CONFIG.LOG)
# What each target holds; the settings are read through the link (reading is allowed) and ask
# for every request in the request log.
content() {
  if [ "$1" = homepage/vlmzymd.ini ]; then printf '[ZYMDConfiguration]\r\nRequestLogging=true\r\n'; else echo "the target of $1"; fi
}
mkdir -p targets "$wbem/homepage" "$wbem/log"
for name in "${planted[@]}"; do
  target=$work/targets/$(basename "$name")
  content "$name" > "$target"
  chmod 0640 "$target"
  rm -f "$wbem/$name"
  ln -s "$target" "$wbem/$name"
done

start -d
login admin.jar administrator secret
curl -s -k -o /dev/null -b admin.jar "$base/Proxy/version"
stop
report "stopped" $? "still running"

for name in "${planted[@]}"; do
  target=$work/targets/$(basename "$name")
  cmp -s <(content "$name") "$target" && [ "$(stat -c %a "$target")" = 640 ] && [ -L "$wbem/$name" ]
  report "$name: the link's target unchanged" $? "$(stat -c '%a %s' "$target"): $(head -c 100 "$target" | tr -c '[:print:]\n' .)"
done
loose=$(find /var/spool/tarvex -perm /022 ! -type l -printf '%m %p\n')
[ -z "$loose" ]
report "nothing the daemon made is writable by others" $? "$loose"
finish

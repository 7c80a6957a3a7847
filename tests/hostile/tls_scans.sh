#!/usr/bin/env bash
# Three full testssl scans of the daemon's HTTPS port side by side: the daemon answers after
# each, the sanitizers report nothing, and the port offers TLS 1.2 and 1.3 only, with
# forward-secret AEAD suites.
# Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: tls_scans.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../webwalk/daemon.sh"
command -v testssl > /dev/null || { echo "testssl is missing (scripts/deps installs testssl.sh)"; exit 1; }

answers() { [ "$(curl -s -k -o /dev/null -w '%{http_code}' --max-time 10 "$base/Proxy/version")" = 200 ]; }

start -d
pids=()
for scan in 1 2 3; do
  testssl --quiet --color 0 --warnings off --jsonfile "scan$scan.json" 127.0.0.1:2381 > "scan$scan.out" 2>&1 &
  pids+=($!)
done
# The daemon is asked all along, as a user would while somebody scans it.
down=0
while kill -0 "${pids[@]}" 2> /dev/null; do
  answers || down=$((down + 1))
  sleep 5
done
wait "${pids[@]}"
[ $down = 0 ]
report "the daemon answered during the scans" $? "$down probes unanswered"
answers
report "the daemon answers after the scans" $? "no answer"
for scan in 1 2 3; do
  grep -q '"severity"' "scan$scan.json" 2> /dev/null
  report "scan $scan ran" $? "$(tail -5 "scan$scan.out")"
done

# What the first scan found offered, by the ids of its protocol and cipher-category findings.
finding() { grep -A8 -E "\"id\" *: *\"$1\"" scan1.json | sed -n 's/.*"finding" *: *"\(.*\)".*/\1/p' | head -1; }
for id in SSLv2 SSLv3 TLS1 TLS1_1 cipherlist_NULL cipherlist_aNULL cipherlist_EXPORT cipherlist_LOW \
  cipherlist_3DES_IDEA cipherlist_AVERAGE; do
  got=$(finding "$id")
  [[ -n "$got" && "$got" != offered* ]]
  report "$id not offered" $? "$got"
done
for id in TLS1_2 TLS1_3 cipherlist_STRONG PFS; do
  got=$(finding "$id")
  [[ "$got" == offered* ]]
  report "$id offered" $? "$got"
done
# No suite without forward secrecy: a TLS 1.2 handshake offering only RSA key exchange fails.
! echo | openssl s_client -connect 127.0.0.1:2381 -tls1_2 -cipher 'kRSA:@SECLEVEL=0' > rsa.out 2>&1
report "no suite with RSA key exchange" $? "$(grep -E 'Cipher|Protocol' rsa.out | head -3)"

stop
report "stopped" $? "still running"
finish

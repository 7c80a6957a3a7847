#!/usr/bin/env bash
# Scans the harness's HTTPS port with testssl and fails on any finding of severity MEDIUM or
# higher. Runs inside the namespaces of webserver/harness/isolated.sh.
# Usage: tls-scan.sh <vlm_harness>
set -u
harness=$1
command -v testssl > /dev/null || { echo "testssl is missing (scripts/deps installs testssl.sh)"; exit 1; }
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
"$harness" MarketingName:TlsScan --option AnonymousAccess=enabled > harness.out 2>&1 &
pid=$!
for _ in $(seq 1200); do
  (echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1) && break
  sleep 0.1
done
testssl --quiet --color 0 --warnings off --protocols --std --fs --server-preference --vulnerable \
  --jsonfile scan.json 127.0.0.1:2381 > scan.out 2>&1
findings=$(grep -E '"severity" *: *"(MEDIUM|HIGH|CRITICAL)"' scan.json)
if [ ! -s scan.json ] || ! grep -q '"severity"' scan.json; then
  echo "FAIL no scan result"
  cat scan.out
  exit 1
fi
if [ -n "$findings" ]; then
  echo "FAIL findings of severity MEDIUM or higher:"
  grep -B4 -A2 -E '"severity" *: *"(MEDIUM|HIGH|CRITICAL)"' scan.json
  exit 1
fi
echo "ok   no finding of severity MEDIUM or higher ($(grep -c '"severity"' scan.json) checks)"

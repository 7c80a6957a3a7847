#!/usr/bin/env bash
# Asks the test harness with curl (path as is) through the request path; runs inside the
# namespaces of webserver/harness/isolated.sh. Usage: harness_curl.sh <vlm_harness>
set -u
harness=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkdir files
printf 'served page\n' > files/page.htm
"$harness" MarketingName:CurlTest --files "$work/files" --option AnonymousAccess=enabled > harness.out 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^started port=' harness.out && break; sleep 0.1; done
grep -q '^started port=2301' harness.out || { echo "harness did not start:"; cat harness.out; exit 1; }

agent='Tarvex-HTTPServerVersion: 1'
failures=0
# expect NAME TEXT CURL-ARGUMENTS...: the response must hold TEXT.
expect() {
  local name=$1 text=$2
  shift 2
  local response
  response=$(curl -s -i --max-time 20 --path-as-is "$@")
  if [[ "$response" != *"$text"* ]]; then
    echo "FAIL $name: no '$text' in:"
    echo "$response" | head -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
base=http://127.0.0.1:2301
long=$(printf 'a%.0s' $(seq 300))
expect "extension answers" $'query=abc\npath=/ECHO/x' -H "$agent" "$base/ECHO/x?abc"
expect "page engine" 'echo form1' -H "$agent" "$base/ECHO/x?form1"
expect "body length" 'bytes=5' -H "$agent" --data-binary hello "$base/ECHO/x"
expect "HEAD refused" 'HTTP/1.0 405 Method Not Allowed' -H "$agent" -I "$base/ECHO/x"
expect "parent folder" 'HTTP/1.0 403 Forbidden' -H "$agent" "$base/ECHO/x/../y.htm"
expect "parent folder page" 'Requests are not allowed to access parent directories' -H "$agent" "$base/ECHO/x/../y.htm"
expect "too long" 'HTTP/1.0 413 Request Uri Too Large' -H "$agent" "$base/ECHO/$long.htm"
expect "plain port" 'URL=https://127.0.0.1:2381/ECHO/x' "$base/ECHO/x"
expect "still serving" 'method=GET' -H "$agent" "$base/ECHO/y"
expect "file answer" $'Content-length: 12\r\nLast-modified: ' -H "$agent" "$base/FILES/page.htm"
expect "file body" $'\r\n\r\nserved page' -H "$agent" "$base/FILES/page.htm"
expect "missing file" 'HTTP/1.0 404 Not Found' -H "$agent" "$base/FILES/none.htm"

# The harness must stop cleanly and without a sanitizer report.
kill -TERM "$pid"
wait "$pid"
status=$?
if [[ $status -ne 0 ]] || grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' harness.out; then
  echo "FAIL harness ended with $status:"
  cat harness.out
  failures=$((failures + 1))
fi
exit $failures

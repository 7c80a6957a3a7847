#!/usr/bin/env bash
# Throughput of the web server against two peers on the same 1 KiB static file:
# a general-purpose server with one worker (nginx) and a thread-per-connection
# server with 16 threads (civetweb). All three run in one network namespace of
# their own; the same wrk loads run back to back, several rounds. Not a test:
# run it by hand as root (it installs what it needs with apt-get):
#
#   sudo bash bench/http.sh [--build DIR] [--duration SECONDS] [--rounds N]
#
# DIR holds bin/vlm_harness (default: build, made as the Release build when
# missing). Prints requests/s, p50 and p99 per server and load, the ratio of
# this server to each peer, and the listen-queue overflows of the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
duration=5
rounds=3
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --inside) inside=1; shift ;;
    *) echo "usage: bench/http.sh [--build DIR] [--duration SECONDS] [--rounds N]" >&2; exit 2 ;;
  esac
done

if [[ -z ${inside:-} ]]; then
  missing=()
  command -v nginx >/dev/null || missing+=(nginx)
  command -v wrk >/dev/null || missing+=(wrk)
  command -v civetweb >/dev/null || missing+=(civetweb)
  command -v nstat >/dev/null || missing+=(iproute2)
  if [[ ${#missing[@]} -gt 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  # Installing nginx may start its service outside the namespace; it does not disturb the run.
  if [[ ! -x $build/bin/vlm_harness ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLM_TESTS=OFF >/dev/null
    cmake --build "$build" -j 8 --target vlm_harness >/dev/null
  fi
  exec "$here/webserver/harness/isolated.sh" bash "$0" --inside --build "$build" --duration "$duration" \
    --rounds "$rounds"
fi

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/nginx"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/file.htm"

ulimit -n "$(ulimit -Hn)"
# This server: the harness with its files extension on the plain port.
(cd "$work" && exec "$build/bin/vlm_harness" Bench --files "$work/www" --option AnonymousAccess=enabled) \
  > "$work/harness.out" 2>&1 &
pids+=($!)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { text/html htm; }
  server { listen 127.0.0.1:8080; root $work/www; }
}
CONF
nginx -c "$work/nginx/nginx.conf" &
pids+=($!)
civetweb -listening_ports 127.0.0.1:8081 -num_threads 16 -tcp_nodelay 1 -document_root "$work/www" -enable_keep_alive yes \
  -error_log_file "$work/civetweb.err" > "$work/civetweb.out" 2>&1 &
pids+=($!)

ours=http://127.0.0.1:2301/FILES/file.htm
declare -A url=([this]=$ours [nginx]=http://127.0.0.1:8080/file.htm [civetweb]=http://127.0.0.1:8081/file.htm)
for server in this nginx civetweb; do
  for _ in $(seq 100); do curl -s -o /dev/null -H 'Tarvex-HTTPServerVersion: 1' "${url[$server]}" && break; sleep 0.1; done
  body=$(curl -s -H 'Tarvex-HTTPServerVersion: 1' "${url[$server]}" || true)
  if [[ ${#body} -ne 1024 ]]; then
    echo "$server does not serve the file (${#body} bytes)" >&2
    cat "$work/harness.out" "$work/nginx/error.log" "$work/civetweb.err" 2>/dev/null >&2 || true
    exit 1
  fi
done

overflows() { nstat -asz TcpExtListenOverflows | awk '/TcpExtListenOverflows/ {print $2}'; }
# Latency text of wrk (for example 812.00us, 1.20ms, 1.01s) in milliseconds.
millis() {
  awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v *= 1; \
    else if (t ~ /m$/) v *= 60000; else if (t ~ /s$/) v *= 1000; printf "%.2f", v }'
}

loads=("close 8" "close 64" "keep-alive 8" "keep-alive 64")
declare -A rps p50 p99
before=$(overflows)
for round in $(seq "$rounds"); do
  for load in "${loads[@]}"; do
    read -r kind connections <<< "$load"
    for server in this nginx civetweb; do
      headers=(-H 'Tarvex-HTTPServerVersion: 1')
      [[ $kind == close ]] && headers+=(-H 'Connection: close')
      out=$(wrk -t2 -c"$connections" -d"${duration}s" --latency "${headers[@]}" "${url[$server]}")
      key="$round|$kind|$connections|$server"
      rps[$key]=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
      p50[$key]=$(millis "$(awk '$1 == "50%" {print $2}' <<< "$out")")
      p99[$key]=$(millis "$(awk '$1 == "99%" {print $2}' <<< "$out")")
      if grep -q -E 'Non-2xx|Socket errors' <<< "$out"; then
        echo "note: $server $kind/$connections: $(grep -E 'Non-2xx|Socket errors' <<< "$out" | xargs)" >&2
      fi
    done
  done
done
after=$(overflows)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
printf '%-5s %-10s %5s %-9s %10s %9s %9s %9s %9s\n' round load conns server req/s p50ms p99ms x-nginx x-civet
for round in $(seq "$rounds"); do
  for load in "${loads[@]}"; do
    read -r kind connections <<< "$load"
    for server in this nginx civetweb; do
      key="$round|$kind|$connections|$server"
      this="$round|$kind|$connections|this"
      xn=- xc=-
      if [[ $server == this ]]; then
        xn=$(ratio "${rps[$this]}" "${rps[$round|$kind|$connections|nginx]}")
        xc=$(ratio "${rps[$this]}" "${rps[$round|$kind|$connections|civetweb]}")
      fi
      printf '%-5s %-10s %5s %-9s %10.0f %9s %9s %9s %9s\n' "$round" "$kind" "$connections" "$server" \
        "${rps[$key]}" "${p50[$key]}" "${p99[$key]}" "$xn" "$xc"
    done
  done
done
echo "TcpExtListenOverflows: $before before, $after after ($((after - before)) during the run)"

#!/usr/bin/env bash
# Throughput of the web server against two peers on the same 1 KiB static file:
# a general-purpose server with one worker (nginx) and a thread-per-connection
# server with 16 threads (civetweb). All three run in one network namespace of
# their own; the same wrk loads run back to back, several rounds. Not a test:
# run it by hand as root (it installs what it needs with apt-get):
#
#   sudo bash bench/http.sh [--build DIR] [--duration SECONDS] [--rounds N] [--client-threads N]
#
# DIR holds bin/vlm_harness (default: build, made as the Release build when
# missing). Prints requests/s, p50 and p99 per server and load, the ratio of
# this server to each peer, the share of its threads' time wrk used (near 100%
# the client, not the server, sets the rate: give it more threads), and the
# listen-queue overflows of the run. wrk runs 4 threads unless told otherwise.
#
#   sudo bash bench/http.sh --static [--build DIR]
#
# serves a 4 KiB ".css" and a 64 KiB ".png" under "/" (the "/" extension, anonymous
# access on) beside an nginx of its own configuration (every worker) on the same folder:
# 32 connections, 10 seconds after 2 of warm-up, each server keeping connections and
# then with "Connection: close"; prints file, this server's and nginx's requests/s and
# the ratio, and stops on its own within 3 minutes.
#
#   sudo bash bench/http.sh --https [--build DIR] [--duration SECONDS] [--rounds N] [--client-threads N]
#
# serves the same 1 KiB file over HTTPS: this server's port 2381 beside nginx with one worker on
# the server's own key and certificate (TLS 1.2 and 1.3), the same wrk loads back to back, the two
# servers alternating; prints requests/s, p50 and p99, the ratio to nginx and how many of wrk's
# connections resumed a session. Then the rate of full handshakes (openssl s_time -new, no session
# reuse) from 1 client up to one per core at once, against this server, nginx with one worker and
# nginx with a worker per core. The load average of the machine is printed before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
duration=5
rounds=3
client_threads=4
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --client-threads) client_threads=$2; shift 2 ;;
    --static) static=1; shift ;;
    --https) https=1; shift ;;
    --inside) inside=1; shift ;;
    *) echo "usage: bench/http.sh [--https] [--build DIR] [--duration SECONDS] [--rounds N] [--client-threads N] |" \
        "--static [--build DIR]" >&2
      exit 2 ;;
  esac
done

if [[ -z ${inside:-} ]]; then
  missing=()
  command -v nginx >/dev/null || missing+=(nginx)
  command -v wrk >/dev/null || missing+=(wrk)
  [[ -n ${static:-}${https:-} ]] || command -v civetweb >/dev/null || missing+=(civetweb)
  [[ -z ${https:-} ]] || command -v openssl >/dev/null || missing+=(openssl)
  command -v nstat >/dev/null || missing+=(iproute2)
  if [[ ${#missing[@]} -gt 0 ]]; then
    # The installed services are not started: only the servers of the run listen.
    refused=
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
      printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
      chmod 755 /usr/sbin/policy-rc.d
      refused=1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    [[ -z $refused ]] || rm -f /usr/sbin/policy-rc.d
  fi
  if [[ ! -x $build/bin/vlm_harness ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLM_TESTS=OFF >/dev/null
    cmake --build "$build" -j 8 --target vlm_harness >/dev/null
  fi
  if [[ -n ${static:-} ]]; then
    # Bounded: the script ends within 3 minutes whatever a server does.
    exec timeout -k 10 170 "$here/webserver/harness/isolated.sh" bash "$0" --inside --static --build "$build"
  fi
  exec "$here/webserver/harness/isolated.sh" bash "$0" --inside ${https:+--https} --build "$build" \
    --duration "$duration" --rounds "$rounds" --client-threads "$client_threads"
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
trap 'exit 143' TERM INT
mkdir -p "$work/www" "$work/nginx"
ulimit -n "$(ulimit -Hn)"

# Writes the nginx configuration serving FOLDER with WORKERS worker processes.
nginx_config() {
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $2;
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
  types { text/html htm; text/css css; image/png png; }
  server { listen 127.0.0.1:8080; root $1; }
}
CONF
}

# Waits until URL answers, then checks that it serves FILE byte for byte.
check_served() {
  local url=$1 file=$2 name=$3
  for _ in $(seq 100); do curl -s -o /dev/null -H "$version" "$url" && break; sleep 0.1; done
  if ! curl -s -H "$version" "$url" | cmp -s - "$file"; then
    echo "$name does not serve $(basename "$file")" >&2
    cat "$work/harness.out" "$work/nginx/error.log" "$work/civetweb.err" 2>/dev/null >&2 || true
    exit 1
  fi
}

overflows() { nstat -asz TcpExtListenOverflows | awk '/TcpExtListenOverflows/ {print $2}'; }
# Latency text of wrk (for example 812.00us, 1.20ms, 1.01s) in milliseconds.
millis() {
  awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v *= 1; \
    else if (t ~ /m$/) v *= 60000; else if (t ~ /s$/) v *= 1000; printf "%.2f", v }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

if [[ -n ${static:-} ]]; then
  # The agent's plain port serves a local client's page request only as an agent's request.
  version='Tarvex-HTTPServerVersion: 0040050001'
  head -c 3072 /dev/urandom | base64 -w 64 | head -c 4096 > "$work/www/style.css"
  head -c 65536 /dev/urandom > "$work/www/image.png"
  (cd "$work/www" && exec "$build/bin/vlm_harness" Bench --option AnonymousAccess=enabled) > "$work/harness.out" 2>&1 &
  pids+=($!)
  nginx_config "$work/www" auto
  nginx -c "$work/nginx/nginx.conf" &
  pids+=($!)
  for file in style.css image.png; do
    check_served "http://127.0.0.1:2301/$file" "$work/www/$file" this
    check_served "http://127.0.0.1:8080/$file" "$work/www/$file" nginx
  done
  printf '%-10s %-6s %10s %10s %7s\n' file load this nginx ratio
  for file in style.css image.png; do
    for kind in keep close; do
      declare -A rps=()
      for server in this nginx; do
        port=2301
        [[ $server == nginx ]] && port=8080
        # This server keeps a connection only for a request that asks for it.
        headers=(-H "$version" -H "Connection: $([[ $kind == keep ]] && echo Keep-Alive || echo close)")
        wrk -t2 -c32 -d2s "${headers[@]}" "http://127.0.0.1:$port/$file" > /dev/null
        out=$(wrk -t2 -c32 -d10s "${headers[@]}" "http://127.0.0.1:$port/$file")
        rps[$server]=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
        if grep -q -E 'Non-2xx|Socket errors' <<< "$out"; then
          echo "note: $server $file $kind: $(grep -E 'Non-2xx|Socket errors' <<< "$out" | xargs)" >&2
        fi
      done
      printf '%-10s %-6s %10.0f %10.0f %7s\n' "$file" "$kind" "${rps[this]}" "${rps[nginx]}" \
        "$(awk -v a="${rps[this]}" -v b="${rps[nginx]}" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')"
    done
  done
  exit 0
fi

head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/file.htm"
if [[ -n ${https:-} ]]; then
  source "$here/bench/https.sh"
  exit 0
fi
# This server: the harness with its files extension alone on the plain port (beside a second
# extension the scheduler would drop it after half a minute).
(cd "$work" && exec "$build/bin/vlm_harness" Bench --files "$work/www" --no-echo --option AnonymousAccess=enabled) \
  > "$work/harness.out" 2>&1 &
pids+=($!)
nginx_config "$work/www" 1
nginx -c "$work/nginx/nginx.conf" &
pids+=($!)
civetweb -listening_ports 127.0.0.1:8081 -num_threads 16 -tcp_nodelay 1 -document_root "$work/www" -enable_keep_alive yes \
  -error_log_file "$work/civetweb.err" > "$work/civetweb.out" 2>&1 &
pids+=($!)

ours=http://127.0.0.1:2301/FILES/file.htm
declare -A url=([this]=$ours [nginx]=http://127.0.0.1:8080/file.htm [civetweb]=http://127.0.0.1:8081/file.htm)
version='Tarvex-HTTPServerVersion: 1'
for server in this nginx civetweb; do check_served "${url[$server]}" "$work/www/file.htm" "$server"; done


loads=("close 8" "close 64" "keep-alive 8" "keep-alive 64")
declare -A rps p50 p99 client
# wrk's user and system time of a load, for its share of its threads' time.
TIMEFORMAT='%U %S'
before=$(overflows)
for round in $(seq "$rounds"); do
  for load in "${loads[@]}"; do
    read -r kind connections <<< "$load"
    for server in this nginx civetweb; do
      headers=(-H "$version")
      [[ $kind == close ]] && headers+=(-H 'Connection: close')
      out=$({ time wrk -t"$client_threads" -c"$connections" -d"${duration}s" --latency "${headers[@]}" \
        "${url[$server]}"; } 2>&1)
      key="$round|$kind|$connections|$server"
      client[$key]=$(tail -n 1 <<< "$out" | awk -v d="$duration" -v t="$client_threads" '{ printf "%.0f%%", 100 * ($1 + $2) / (d * t) }')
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

printf '%-5s %-10s %5s %-9s %10s %9s %9s %9s %9s %7s\n' round load conns server req/s p50ms p99ms x-nginx x-civet \
  client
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
      printf '%-5s %-10s %5s %-9s %10.0f %9s %9s %9s %9s %7s\n' "$round" "$kind" "$connections" "$server" \
        "${rps[$key]}" "${p50[$key]}" "${p99[$key]}" "$xn" "$xc" "${client[$key]}"
    done
  done
done
echo "TcpExtListenOverflows: $before before, $after after ($((after - before)) during the run)"

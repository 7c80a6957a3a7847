# The HTTPS mode of bench/http.sh, sourced by it inside its namespace (work folder, build, wrk
# options and the helpers millis and ratio come from there): this server's port 2381 beside
# nginx on the server's own key and certificate, then the rate of full handshakes.
wbem=/var/spool/tarvex/wbem
cores=$(nproc)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

(cd "$work" && exec "$build/bin/vlm_harness" Bench --files "$work/www" --no-echo --option AnonymousAccess=enabled) \
  > "$work/harness.out" 2>&1 &
pids+=($!)
# The first start makes the key and certificate; the port answers once they are there.
for _ in $(seq 1200); do
  (echo | timeout 2 openssl s_client -connect 127.0.0.1:2381 > /dev/null 2>&1) && break
  sleep 0.1
done

# Writes and starts an nginx of WORKERS worker processes on PORT with the server's pair.
start_nginx() {
  local workers=$1 port=$2
  mkdir -p "$work/nginx$port"
  cat > "$work/nginx$port/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $work/nginx$port/nginx.pid;
error_log $work/nginx$port/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx$port/body;
  proxy_temp_path $work/nginx$port/proxy;
  fastcgi_temp_path $work/nginx$port/fastcgi;
  uwsgi_temp_path $work/nginx$port/uwsgi;
  scgi_temp_path $work/nginx$port/scgi;
  types { text/html htm; }
  server {
    listen 127.0.0.1:$port ssl;
    root $work/www;
    ssl_certificate $wbem/cert.pem;
    ssl_certificate_key $wbem/file.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
  }
}
CONF
  nginx -c "$work/nginx$port/nginx.conf" &
  pids+=($!)
}
start_nginx 1 8443
start_nginx auto 8444

# wrk's handshakes, and how many of them resumed a session, counted inside wrk itself.
cat > "$work/resumed.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <openssl/ssl.h>
#include <stdio.h>
#include <stdlib.h>
static long made, resumed;
int SSL_connect(SSL* ssl) {
  static int (*next)(SSL*);
  if (next == NULL) next = (int (*)(SSL*))dlsym(RTLD_NEXT, "SSL_connect");
  int result = next(ssl);
  if (result == 1) {
    __atomic_add_fetch(&made, 1, __ATOMIC_RELAXED);
    if (SSL_session_reused(ssl)) __atomic_add_fetch(&resumed, 1, __ATOMIC_RELAXED);
  }
  return result;
}
__attribute__((destructor)) static void report(void) {
  const char* path = getenv("HANDSHAKE_COUNT");
  FILE* out = path != NULL ? fopen(path, "w") : NULL;
  if (out != NULL) {
    fprintf(out, "%ld %ld\n", made, resumed);
    fclose(out);
  }
}
C
preload=
if cc -O2 -shared -fPIC -o "$work/resumed.so" "$work/resumed.c" -ldl 2> "$work/resumed.err"; then
  preload=$work/resumed.so
else
  echo "note: no counter of resumed sessions (cc: $(head -1 "$work/resumed.err"))" >&2
fi

ours=https://127.0.0.1:2381/FILES/file.htm
declare -A url=([this]=$ours [nginx]=https://127.0.0.1:8443/file.htm)
version='Tarvex-HTTPServerVersion: 1'
for server in this nginx; do
  for _ in $(seq 100); do curl -sk -o /dev/null "${url[$server]}" && break; sleep 0.1; done
  if ! curl -sk -H "$version" "${url[$server]}" | cmp -s - "$work/www/file.htm"; then
    echo "$server does not serve file.htm over HTTPS" >&2
    cat "$work/harness.out" "$work/nginx8443/error.log" >&2 || true
    exit 1
  fi
done

loads=("close 8" "close 64" "keep-alive 8" "keep-alive 64")
declare -A rps p50 p99 client resumed
TIMEFORMAT='%U %S'
turn=0
for round in $(seq "$rounds"); do
  for load in "${loads[@]}"; do
    read -r kind connections <<< "$load"
    # The servers take turns at going first, so that neither always meets the machine first.
    order=(this nginx)
    ((turn++ % 2)) && order=(nginx this)
    for server in "${order[@]}"; do
      headers=(-H "$version" -H "Connection: $([[ $kind == close ]] && echo close || echo Keep-Alive)")
      rm -f "$work/handshakes"
      out=$({ time HANDSHAKE_COUNT=$work/handshakes LD_PRELOAD=$preload wrk -t"$client_threads" -c"$connections" \
        -d"${duration}s" --latency "${headers[@]}" "${url[$server]}"; } 2>&1)
      key="$round|$kind|$connections|$server"
      client[$key]=$(tail -n 1 <<< "$out" | awk -v d="$duration" -v t="$client_threads" '{ printf "%.0f%%", 100 * ($1 + $2) / (d * t) }')
      rps[$key]=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
      p50[$key]=$(millis "$(awk '$1 == "50%" {print $2}' <<< "$out")")
      p99[$key]=$(millis "$(awk '$1 == "99%" {print $2}' <<< "$out")")
      resumed[$key]=-
      [[ -s $work/handshakes ]] && resumed[$key]=$(awk '{ print $2 "/" $1 }' "$work/handshakes")
      if grep -q -E 'Non-2xx|Socket errors' <<< "$out"; then
        echo "note: $server $kind/$connections: $(grep -E 'Non-2xx|Socket errors' <<< "$out" | xargs)" >&2
      fi
    done
  done
done

printf '%-5s %-10s %5s %-6s %10s %9s %9s %8s %15s %7s\n' round load conns server req/s p50ms p99ms x-nginx \
  resumed/made client
for round in $(seq "$rounds"); do
  for load in "${loads[@]}"; do
    read -r kind connections <<< "$load"
    for server in this nginx; do
      key="$round|$kind|$connections|$server"
      x=-
      [[ $server == this ]] && x=$(ratio "${rps[$key]}" "${rps[$round|$kind|$connections|nginx]}")
      printf '%-5s %-10s %5s %-6s %10.0f %9s %9s %8s %15s %7s\n' "$round" "$kind" "$connections" "$server" \
        "${rps[$key]}" "${p50[$key]}" "${p99[$key]}" "$x" "${resumed[$key]}" "${client[$key]}"
    done
  done
done

# Full handshakes: every connection of openssl s_time -new makes a new session.
counts=()
for ((n = 1; n < cores; n *= 2)); do counts+=("$n"); done
counts+=("$cores")
declare -A full
for n in "${counts[@]}"; do
  for port in 2381 8443 8444; do
    clients=()
    for i in $(seq "$n"); do
      openssl s_time -new -connect "127.0.0.1:$port" -time "$duration" > "$work/s_time.$i" 2>&1 &
      clients+=($!)
    done
    wait "${clients[@]}" || true
    full[$n|$port]=$(cat "$work"/s_time.* | awk -v d="$duration" '/connections in [0-9.]+s;/ { n += $1 } END { printf "%.0f", n / d }')
    rm -f "$work"/s_time.*
  done
done
printf '\n%-8s %12s %14s %16s %8s\n' clients this nginx-1-worker "nginx-$cores-workers" x-nginx-1
for n in "${counts[@]}"; do
  printf '%-8s %12s %14s %16s %8s\n' "$n" "${full[$n|2381]}" "${full[$n|8443]}" "${full[$n|8444]}" \
    "$(ratio "${full[$n|2381]}" "${full[$n|8443]}")"
done
echo "full handshakes per second, openssl s_time -new, ${duration} s per client count"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

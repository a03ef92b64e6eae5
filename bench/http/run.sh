#!/usr/bin/env bash
# The input page served by VOKRA's listener and by nginx, side by side on
# loopback: ApacheBench with two concurrent clients and no keep-alive, then
# VOKRA's memory across 100,000 requests.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
vokra_install "${VOKRA_BUILD_PACKAGES[@]}" nginx apache2-utils curl
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOKRA_BUILD_APP=OFF \
  -DVOKRA_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target vokra_serve >/dev/null

work=$(mktemp -d)
VOKRA_PORT=${VOKRA_PORT:-18777}
NGINX_PORT=${NGINX_PORT:-18778}
REQUESTS=${REQUESTS:-20000}
cleanup() {
  [ -n "${vokra_pid:-}" ] && kill "$vokra_pid" 2>/dev/null
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/folder"
./build-bench/bench/vokra_serve --port "$VOKRA_PORT" --folder "$work/folder" >"$work/vokra.out" &
vokra_pid=$!
for _ in $(seq 50); do grep -q listening "$work/vokra.out" 2>/dev/null && break; sleep 0.1; done
curl -s "http://127.0.0.1:$VOKRA_PORT/" >"$work/index.html"

cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server_tokens off;
  sendfile on;
  client_body_temp_path $work;
  proxy_temp_path $work;
  fastcgi_temp_path $work;
  uwsgi_temp_path $work;
  scgi_temp_path $work;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $work;
    location = / { default_type text/html; try_files /index.html =404; }
  }
}
CONF
nginx -c "$work/nginx.conf"
sleep 0.3
cmp <(curl -s "http://127.0.0.1:$NGINX_PORT/") "$work/index.html"

rate() {  # requests per second of `ab -c 2 -n N`
  ab -q -c 2 -n "$2" "$1" 2>/dev/null | awk '/Requests per second/ {print $4}'
}
ab -q -c 2 -n 2000 "http://127.0.0.1:$VOKRA_PORT/" >/dev/null 2>&1  # warm-up
ab -q -c 2 -n 2000 "http://127.0.0.1:$NGINX_PORT/" >/dev/null 2>&1
ours=$(rate "http://127.0.0.1:$VOKRA_PORT/" "$REQUESTS")
theirs=$(rate "http://127.0.0.1:$NGINX_PORT/" "$REQUESTS")
echo "input page, ab -c 2 -n $REQUESTS, no keep-alive"
printf '  VOKRA  %10.0f requests/s\n' "$ours"
printf '  nginx  %10.0f requests/s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  ratio VOKRA/nginx  %.2f\n", a / b }'

rss() { awk '/^VmRSS/ {print $2}' "/proc/$vokra_pid/status"; }
echo "VOKRA memory across 100,000 requests (KiB)"
echo "  before: RSS $(rss)"
for i in 1 2 3 4 5; do
  ab -q -c 2 -n 20000 "http://127.0.0.1:$VOKRA_PORT/" >/dev/null 2>&1
  echo "  after $((i * 20000)): RSS $(rss)"
done
echo "  peak (VmHWM): $(awk '/^VmHWM/ {print $2}' "/proc/$vokra_pid/status")"

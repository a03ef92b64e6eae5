#!/usr/bin/env bash
# File-service benchmark on loopback: our listener (vokra_serve) and nginx
# (sendfile on, its other settings as shipped: tcp_nopush off) serve the same
# folder, and the same client times both:
#   1. a whole 1 GiB file,
#   2. the same file asked as "bytes=0-",
#   3. 2,000 random 64 KiB ranges over two kept-open connections,
#   4. "bytes=0-" of a 4 GiB sparse file, ours only, for memory.
# Each of 1 to 3 runs ROUNDS times (default 5), the servers taking turns; the
# median is printed side by side with the ratio ours/nginx, with the CPU time
# each server spent on it (steadier than wall time on a shared machine), and
# then our process's peak resident memory (VmHWM) after the range runs.
#
#   bench/files/run.sh [BUILD_DIR]      (default: build-files beside bench/)
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build-files}"
ROUNDS="${ROUNDS:-5}"

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nginx >/dev/null
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKRA_BUILD_APP=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target vokra_serve vokra_range_client >/dev/null
SERVE="$BUILD/bench/vokra_serve"
CLIENT="$BUILD/bench/files/vokra_range_client"

WORK="$(mktemp -d /tmp/vokra_bench_files.XXXXXX)"
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/nginx_tmp"
chmod 755 "$WORK/www"
FILE_SIZE=$((1 << 30))
echo "making a 1 GiB file of random bytes..."
head -c "$FILE_SIZE" /dev/urandom >"$WORK/www/film.mp4"
truncate -s 4G "$WORK/www/sparse4g.mp4"
chmod 644 "$WORK/www/"*
cat "$WORK/www/film.mp4" >/dev/null  # both servers read it from the page cache

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! ss -Hltn "sport = :$port" 2>/dev/null | grep -q .; then echo "$port"; return; fi
  done
}

NGINX_PORT="$(free_port)"
USER_LINE=""
[ "$(id -u)" = 0 ] && USER_LINE="user root;"
# tcp_nopush stays off, as shipped: with it on, every 64 KiB range answer on a
# kept-open connection waited about 40 ms here for the last segment.
cat >"$WORK/nginx.conf" <<CONF
$USER_LINE
worker_processes auto;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx_error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  keepalive_timeout 120s;
  default_type application/octet-stream;
  client_body_temp_path $WORK/nginx_tmp/body;
  proxy_temp_path $WORK/nginx_tmp/proxy;
  fastcgi_temp_path $WORK/nginx_tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx_tmp/uwsgi;
  scgi_temp_path $WORK/nginx_tmp/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
  }
}
CONF
"$NGINX" -c "$WORK/nginx.conf" -p "$WORK" -e "$WORK/nginx_error.log" &
NGINX_PID=$!
PIDS+=($NGINX_PID)

# The keep-alive switch starts on, so that the first connection is kept too.
"$SERVE" --port 0 --folder "$WORK/www" --keep-alive --log "$WORK/vokra.log" >"$WORK/serve.out" &
SERVE_PID=$!
PIDS+=($SERVE_PID)
for _ in $(seq 100); do
  grep -q "listening on port" "$WORK/serve.out" 2>/dev/null && break
  sleep 0.05
done
OUR_PORT="$(sed -n 's/listening on port //p' "$WORK/serve.out")"
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && break || sleep 0.05
done
[ -n "$OUR_PORT" ] || { echo "vokra_serve did not start"; exit 1; }
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
HWM_START="$(hwm "$SERVE_PID")"

# field N of the client's "k=v" output
value() { tr ' ' '\n' | sed -n "s|^$1=||p"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# CPU time (ms) used so far by a process and its children (nginx's workers):
# a steadier measure than wall time on a machine that others share.
cpu_ms() {
  local total=0 pid fields
  for pid in "$1" $(pgrep -P "$1" || true); do
    fields=($(sed 's/.*) //' "/proc/$pid/stat"))
    total=$((total + fields[11] + fields[12]))
  done
  echo $((total * 1000 / $(getconf CLK_TCK)))
}

declare -A RESULTS CPU
run_case() {  # server port name key args...
  local server="$1" port="$2" name="$3" key="$4"
  shift 4
  local out pid before
  pid="$SERVE_PID"
  [ "$server" = nginx ] && pid="$NGINX_PID"
  before="$(cpu_ms "$pid")"
  out="$("$CLIENT" --port "$port" "$@")"
  RESULTS["$server/$name"]+="$(echo "$out" | value "$key") "
  CPU["$server/$name"]+="$(($(cpu_ms "$pid") - before)) "
}

echo "ours on 127.0.0.1:$OUR_PORT, nginx on 127.0.0.1:$NGINX_PORT, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
  for pair in "ours $OUR_PORT" "nginx $NGINX_PORT"; do
    set -- $pair
    run_case "$1" "$2" whole "MiB/s" --path /film.mp4 --whole
    run_case "$1" "$2" range0 "MiB/s" --path /film.mp4 --whole --range bytes=0-
    run_case "$1" "$2" random "requests/s" --path /film.mp4 --random 2000 --span 65536 \
      --file-size "$FILE_SIZE" --connections 2
  done
done
HWM_RANGES="$(hwm "$SERVE_PID")"
SPARSE="$("$CLIENT" --port "$OUR_PORT" --path /sparse4g.mp4 --whole --range bytes=0- | value "MiB/s")"
HWM_SPARSE="$(hwm "$SERVE_PID")"

row() {  # label name unit
  local ours nginx ours_cpu nginx_cpu
  ours="$(echo ${RESULTS["ours/$2"]} | tr ' ' '\n' | median)"
  nginx="$(echo ${RESULTS["nginx/$2"]} | tr ' ' '\n' | median)"
  ours_cpu="$(echo ${CPU["ours/$2"]} | tr ' ' '\n' | median)"
  nginx_cpu="$(echo ${CPU["nginx/$2"]} | tr ' ' '\n' | median)"
  printf "%-40s %10s %10s %6s   %9s %9s %6s\n" "$1 ($3)" "$ours" "$nginx" \
    "$(awk -v a="$ours" -v b="$nginx" 'BEGIN {printf "%.2f", a / b}')" \
    "$ours_cpu" "$nginx_cpu" \
    "$(awk -v a="$ours_cpu" -v b="$nginx_cpu" 'BEGIN {printf "%.2f", (a > 0 ? b / a : 0)}')"
}
echo
printf "%-40s %10s %10s %6s   %9s %9s %6s\n" "case (median of $ROUNDS)" "vokra" "nginx" "ratio" \
  "vokra CPU" "nginx CPU" "ratio"
printf "%-40s %10s %10s %6s   %9s %9s %6s\n" "" "" "" "ours/" "ms" "ms" "nginx/"
printf "%-40s %10s %10s %6s   %9s %9s %6s\n" "" "" "" "nginx" "" "" "ours"
row "whole 1 GiB file" whole "MiB/s"
row "1 GiB file as bytes=0-" range0 "MiB/s"
row "2000 random 64 KiB ranges, 2 conns" random "req/s"
echo
for s in ours nginx; do
  echo "all rounds, $s: whole ${RESULTS[$s/whole]}| bytes=0- ${RESULTS[$s/range0]}| random ${RESULTS[$s/random]}"
  echo "  CPU ms:      whole ${CPU[$s/whole]}| bytes=0- ${CPU[$s/range0]}| random ${CPU[$s/random]}"
done
echo "4 GiB sparse file as bytes=0- (ours): $SPARSE MiB/s"
echo
echo "vokra_serve peak memory (VmHWM): at start ${HWM_START} KiB," \
  "after the 1 GiB runs ${HWM_RANGES} KiB, after the 4 GiB range ${HWM_SPARSE} KiB" \
  "(goal: under 32768 KiB)"
kill "$SERVE_PID"
wait "$SERVE_PID" 2>/dev/null || true
echo "range lines in vokra_serve's event log: $(grep -c '^>>> Range : "bytes=' "$WORK/vokra.log" || true)," \
  "of which \"** rangendv-rangstartv+1 : 65536\": $(grep -c '^\*\* rangendv-rangstartv+1 : 65536$' "$WORK/vokra.log" || true)"

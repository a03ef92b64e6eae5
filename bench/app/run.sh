#!/bin/sh
# The window's figures: start to window shown, memory when idle, a burst of
# log lines with the event-loop latency meanwhile, and the help wait's
# processor cost. Runs under its own Xvfb unless DISPLAY is set.
#
#   bench/app/run.sh [build dir]        (default: build)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
runs=${RUNS:-5}

if [ -z "${DISPLAY:-}" ]; then
  display=:${BENCH_DISPLAY:-73}
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export QT_QPA_PLATFORM=xcb

echo "== start to window shown ($runs runs), idle memory"
times=""
for i in $(seq "$runs"); do
  set -- $("$build/app/vokra_time_to_shown" "$build/vokra")
  times="$times $1"
  pid=$2
  if [ "$i" = "$runs" ]; then
    sleep 2
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "?")
  fi
  kill "$pid"
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
done
sorted=$(echo $times | tr ' ' '\n' | sort -n | tr '\n' ' ')
echo "start to shown: $sorted ms (median $(echo $times | tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms)"
echo "idle memory: RSS $rss kB, PSS $pss kB"

echo "== log burst and help wait"
"$build/app/vokra_window_bench" "${LINES_IN_BURST:-100000}"

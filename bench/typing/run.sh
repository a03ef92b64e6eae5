#!/usr/bin/env bash
# Typing benchmark on one private Xvfb, into xterm (UTF-8 locale, raw mode,
# every byte it produces written to a file):
#   1. the same 10,000-byte text (ASCII and Latin-1 words, line breaks) typed
#      by our keystroke delivery and by `xdotool type --delay 0`; each run
#      is checked byte for byte against what the xterm wrote, and the two
#      times are printed with the ratio ours/xdotool;
#   2. the time from the phone's POST of a 1 KB text to its answer (the
#      answer follows the typing), through our listener on loopback.
# Times: "typed" is until the typer is done (xdotool exited; our call
# returned and a round trip to the server came back); "arrived" is until the
# xterm had written the last character, polled every 10 ms. Each typer runs
# ROUNDS times (default 3), taking turns; medians are printed.
#
#   bench/typing/run.sh [BUILD_DIR]      (default: build-typing beside bench/)
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:-$ROOT/build-typing}"
ROUNDS="${ROUNDS:-3}"
BYTES="${BYTES:-10000}"

for tool in Xvfb xterm xdotool iconv; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb xterm xdotool)" >&2; exit 1; }
done
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKRA_BUILD_APP=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target vokra_typing_bench >/dev/null
BENCH="$BUILD/bench/typing/vokra_typing_bench"

WORK="$(mktemp -d /tmp/vokra_bench_typing.XXXXXX)"
XVFB_PID=""
XTERM_PID=""
cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A private server on a display number it picks itself.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# A fresh xterm writing to $1, with the pointer over it.
start_xterm() {
  local out=$1
  [ -n "$XTERM_PID" ] && { kill "$XTERM_PID" 2>/dev/null || true; wait "$XTERM_PID" 2>/dev/null || true; }
  LC_ALL=C.UTF-8 xterm -u8 -geometry 100x30+0+0 -e sh -c "stty raw -echo; exec cat > '$out'" \
    >/dev/null 2>&1 &
  XTERM_PID=$!
  for _ in $(seq 1 200); do [ -e "$out" ] && break; sleep 0.05; done
  sleep 0.3
  xdotool mousemove 300 200
}

# Waits until $1 holds $2 bytes, or until the typer (pid $3) has ended and
# nothing more came for a second (characters were lost); prints the time of
# the last growth of the file.
wait_for_arrival() {
  local file=$1 want=$2 pid=$3 last_size=-1 last_change quiet=0 size
  last_change=$(now)
  while :; do
    size=$(size_of "$file")
    if [ "$size" != "$last_size" ]; then last_size=$size; last_change=$(now); quiet=0; fi
    [ "$size" -ge "$want" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 100 ] && break
    fi
    sleep 0.01
  done
  echo "$last_change"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run_typer TYPER TEXT(cp1252) ROUND: types TEXT into a fresh xterm and
# records "TYPER-LABEL typed arrived" in $WORK/times.
ok=1
run_typer() {
  local typer=$1 text=$2 label=$3 round=$4
  local out="$WORK/out.$label.$typer.$round" expected="$WORK/expected.$label.$typer"
  iconv -f WINDOWS-1252 -t UTF-8 "$text" >"$WORK/$label.utf8"
  # What the xterm must write: a line break is LF with both typers (ours
  # types it as Linefeed), and ours adds the final Enter, a CR.
  if [ "$typer" = ours ]; then
    { cat "$WORK/$label.utf8"; printf '\r'; } >"$expected"
  else
    cp "$WORK/$label.utf8" "$expected"
  fi
  start_xterm "$out"
  local t0 pid typed arrived verdict
  t0=$(now)
  if [ "$typer" = ours ]; then
    "$BENCH" type "$text" >"$WORK/ours.log" &
  else
    xdotool type --delay 0 --file "$WORK/$label.utf8" &
  fi
  pid=$!
  arrived=$(elapsed "$t0" "$(wait_for_arrival "$out" "$(size_of "$expected")" "$pid")")
  wait "$pid" || true
  if [ "$typer" = ours ]; then
    typed=$(sed -n 's/.* in \([0-9.]*\) s.*/\1/p' "$WORK/ours.log")
  else
    typed=$(elapsed "$t0" "$(now)")
  fi
  if cmp -s "$out" "$expected"; then verdict="all characters arrived"; else
    verdict="MISMATCH: $(size_of "$out") of $(size_of "$expected") bytes, first difference at $( (cmp "$out" "$expected" 2>&1 || true) | head -n1 | sed 's/.*differ: //')"
    if [ "$typer" = ours ]; then ok=0; fi
  fi
  echo "$label $typer $typed $arrived" >>"$WORK/times"
  printf '  %-6s round %d %-8s typed %7.3f s, arrived %7.3f s: %s\n' "$label" "$round" "$typer" \
    "$typed" "$arrived" "$verdict"
}

"$BENCH" text "$BYTES" "$WORK/mixed.cp1252"
# The same text with its non-ASCII letters made plain, for a run in which
# xdotool needs no keyboard map change either.
LC_ALL=C tr '\200-\377' 'e' <"$WORK/mixed.cp1252" >"$WORK/ascii.cp1252"
echo "Text: $BYTES bytes, $(wc -l <"$WORK/mixed.cp1252") line breaks," \
  "$(LC_ALL=C grep -o $'[\x80-\xff]' "$WORK/mixed.cp1252" | wc -l) non-ASCII characters" \
  "(and an ASCII-only copy)"

for round in $(seq 1 "$ROUNDS"); do
  for label in mixed ascii; do
    for typer in ours xdotool; do run_typer "$typer" "$WORK/$label.cp1252" "$label" "$round"; done
  done
done
echo "  (ours, last run: $(cat "$WORK/ours.log"))"

echo
echo "$BYTES bytes into xterm, median of $ROUNDS rounds:"
printf '  %-32s %9s %9s %8s\n' "" "ours" "xdotool" "ours/xdo"
for label in mixed ascii; do
  for column in 3 4; do
    o=$(awk -v l="$label" -v c="$column" '$1 == l && $2 == "ours" { print $c }' "$WORK/times" | median)
    x=$(awk -v l="$label" -v c="$column" '$1 == l && $2 == "xdotool" { print $c }' "$WORK/times" | median)
    what="typed (typer done)"; [ "$column" = 4 ] && what="arrived (xterm wrote all)"
    printf '  %-6s %-25s %8.3fs %8.3fs %7.2f\n' "$label" "$what" "$o" "$x" \
      "$(awk -v a="$o" -v b="$x" 'BEGIN { print a / b }')"
  done
done

echo
head -c 1024 "$WORK/mixed.cp1252" >"$WORK/text1k.cp1252"
expected_post=$(( ( $(iconv -f WINDOWS-1252 -t UTF-8 "$WORK/text1k.cp1252" | wc -c) + 1 ) * 20 ))
start_xterm "$WORK/out.post"
"$BENCH" post "$WORK/text1k.cp1252" 20 &
post_pid=$!
wait_for_arrival "$WORK/out.post" "$expected_post" "$post_pid" >/dev/null
wait "$post_pid"
if [ "$(size_of "$WORK/out.post")" -eq "$expected_post" ]; then
  echo "  the xterm received all 20 texts ($expected_post bytes)"
else
  echo "  MISMATCH: the xterm received $(size_of "$WORK/out.post") of $expected_post bytes"; ok=0
fi
[ "$ok" = 1 ]

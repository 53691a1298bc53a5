#!/usr/bin/env bash
# Measures start-up time and memory of the real browser under Xvfb (not a
# test: run by hand). Usage: tests/e2e/measure.sh <build-dir> [runs]
# Prints the median time from process start to "window + ui ready" and to the
# first tab's load finished, and the private memory of the whole process tree
# with 1 and with 10 loaded tabs.
set -uo pipefail
BUILD="$(cd "${1:-build}" && pwd)"; RUNS="${2:-5}"
BIN="$BUILD/src/main/tovra"
W="$(mktemp -d)"; trap 'kill $HTTP $XVFB 2>/dev/null; rm -rf "$W"' EXIT
[ "$(id -u)" = "0" ] && export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$W/site"
for i in $(seq 1 10); do
  printf '<!doctype html><title>Page %s</title><h1>Page %s</h1><p>%s</p>' "$i" "$i" "$(head -c 3000 /dev/zero | tr '\0' x)" > "$W/site/p$i.html"
done
python3 -m http.server 0 --bind 127.0.0.1 --directory "$W/site" > "$W/http.log" 2>&1 & HTTP=$!
for _ in $(seq 50); do PORT=$(grep -o 'port [0-9]*' "$W/http.log" | awk '{print $2}'); [ -n "$PORT" ] && break; sleep 0.1; done
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 & XVFB=$!
for _ in $(seq 50); do [ -s "$W/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$W/display")"

tree_private_kb() {  # $1: root pid
  local pids="$1" p total=0
  for p in $(pgrep -P "$1"); do pids="$pids $p $(pgrep -P "$p" | tr '\n' ' ')"; done
  for p in $pids; do
    v=$(awk '/^Private_(Clean|Dirty):/ {s+=$2} END {print s+0}' "/proc/$p/smaps_rollup" 2>/dev/null)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}

run_once() {  # $1: urls, $2: tabs to wait for; prints "ready_ms done_ms private_kb"
  local d="$W/run"; rm -rf "$d"; mkdir -p "$d/data" "$d/tmp" "$d/cfg"
  echo '{"block_ads":false}' > "$d/data/settings.json"
  local t0; t0=$(date +%s%N)
  TOVRA_DATA="$d/data" TOVRA_TRACE=1 TMPDIR="$d/tmp" XDG_CONFIG_HOME="$d/cfg" TOVRA_START="$1" \
    "$BIN" >/dev/null 2>&1 & local B=$!
  local t_ready="" t_done="" n
  for _ in $(seq 3000); do
    [ -z "$t_ready" ] && grep -q ' ms window + ui ready$' "$d/tmp/tovra-trace.txt" 2>/dev/null && t_ready=$(date +%s%N)
    [ -z "$t_done" ] && grep -q ' ms tab 1 done ' "$d/tmp/tovra-trace.txt" 2>/dev/null && t_done=$(date +%s%N)
    n=$(grep -c ' done ' "$d/tmp/tovra-trace.txt" 2>/dev/null); n=${n:-0}
    [ "$n" -ge "$2" ] && break
    sleep 0.005
  done
  sleep 3
  local mem; mem=$(tree_private_kb "$B")
  kill "$B"; wait "$B" 2>/dev/null
  # Wall time from the launch (polled every 5 ms, so up to ~10 ms late).
  echo "$(( (t_ready - t0) / 1000000 )) $(( (t_done - t0) / 1000000 )) $mem"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_once "http://127.0.0.1:$PORT/p1.html" 1 > /dev/null  # warm the disk cache
: > "$W/times"
for _ in $(seq "$RUNS"); do run_once "http://127.0.0.1:$PORT/p1.html" 1 >> "$W/times"; done
echo "window + ui ready: median $(awk '{print $1}' "$W/times" | median) ms from process start ($RUNS warm runs)"
echo "first tab loaded:  median $(awk '{print $2}' "$W/times" | median) ms from process start"
echo "private memory, 1 tab:   $(( $(awk '{print $3}' "$W/times" | median) / 1024 )) MB"
URLS=$(for i in $(seq 1 10); do printf 'http://127.0.0.1:%s/p%s.html,' "$PORT" "$i"; done)
echo "private memory, 10 tabs: $(( $(run_once "${URLS%,}" 10 | awk '{print $3}') / 1024 )) MB"

#!/usr/bin/env bash
# Measures the processor time of the real browser showing a page that changes
# its document every frame, with and without procedural rules for it (not a
# test: run by hand). Usage: tests/e2e/measure_procedural.sh <build-dir> [seconds]
# Prints the CPU time of the whole process tree per second of wall time,
# sampled after the page has loaded, for each setup.
set -uo pipefail
BUILD="$(cd "${1:-build}" && pwd)"; SECS="${2:-20}"
BIN="$BUILD/src/main/tovra"
W="$(mktemp -d)"; trap 'kill $HTTP $XVFB 2>/dev/null; rm -rf "$W"' EXIT
[ "$(id -u)" = "0" ] && export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$W/site"
cat > "$W/site/busy.html" <<'HTML'
<!doctype html><title>Busy</title><div id="root"></div><script>
var r = document.getElementById('root');
for (var i = 0; i < 300; i++) { var d = document.createElement('div'); d.className = 'item'; d.textContent = 'Item ' + i; r.appendChild(d); }
var n = 0;
function frame() {
  n++;
  var d = document.createElement('div'); d.className = 'item';
  d.innerHTML = '<span>' + (n % 10 ? 'News ' : 'Sponsored ') + n + '</span>';
  r.appendChild(d);
  if (r.children.length > 400) r.firstElementChild.remove();
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script>
HTML
python3 -m http.server 0 --bind 127.0.0.1 --directory "$W/site" > "$W/http.log" 2>&1 & HTTP=$!
for _ in $(seq 50); do PORT=$(grep -o 'port [0-9]*' "$W/http.log" | awk '{print $2}'); [ -n "$PORT" ] && break; sleep 0.1; done
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 & XVFB=$!
for _ in $(seq 50); do [ -s "$W/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$W/display")"
HZ=$(getconf CLK_TCK)

tree_ticks() {  # $1: root pid; utime + stime of it and every descendant
  local pids="$1" frontier="$1" next p total=0
  while [ -n "$frontier" ]; do
    next=""; for p in $frontier; do next="$next $(pgrep -P "$p" | tr '\n' ' ')"; done
    frontier="$(echo $next)"; pids="$pids $frontier"
  done
  for p in $pids; do
    v=$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null); total=$((total + ${v:-0}))
  done
  echo "$total"
}

run() {  # $1: label, $2: settings json, $3: list text (may be empty)
  local d="$W/run"; rm -rf "$d"; mkdir -p "$d/data/lists" "$d/tmp" "$d/cfg"
  echo "$2" > "$d/data/settings.json"
  [ -n "$3" ] && { printf '%s\n' "$3"; head -c 1100 /dev/zero | tr '\0' '!'; echo; } > "$d/data/lists/easylist.txt"
  TOVRA_DATA="$d/data" TOVRA_TRACE=1 TMPDIR="$d/tmp" XDG_CONFIG_HOME="$d/cfg" \
    TOVRA_START="http://127.0.0.1:$PORT/busy.html" "$BIN" >/dev/null 2>&1 & local B=$!
  for _ in $(seq 3000); do grep -q ' done ' "$d/tmp/tovra-trace.txt" 2>/dev/null && break; sleep 0.01; done
  sleep 5
  local t0 t1; t0=$(tree_ticks "$B"); sleep "$SECS"; t1=$(tree_ticks "$B")
  kill "$B"; wait "$B" 2>/dev/null
  echo "$1: $(( (t1 - t0) * 1000 / HZ / SECS )) ms CPU per second"
}

LIST='127.0.0.1##.item:has-text(Sponsored)
127.0.0.1##.item > span:has-text(/promo\d+/i):upward(1)'
# The same page under a list without and with procedural rules for it. The
# rule that finds nothing hides nothing either, so its difference from the
# first setup is what the passes cost (hiding also saves the page work).
for _ in 1 2; do
  run "plain rule only           " '{"block_ads":true}' '127.0.0.1##.nothing-here'
  run "procedural, finds nothing " '{"block_ads":true}' '127.0.0.1##.item:has-text(Never there):upward(1)'
  run "procedural, hides 1 in 10 " '{"block_ads":true}' "$LIST"
done

#!/usr/bin/env bash
# Starts the browser. With a display it simply runs it. Without one it runs a
# short scripted session under Xvfb in a fresh data directory, saves a
# screenshot and the trace, says where they are and exits 0.
set -uo pipefail
BUILD="${1:-build}"
BIN="$BUILD/src/main/tovra"
# Chromium refuses to run as root with its sandbox on.
[ "$(id -u)" = "0" ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ ! -x "$BIN" ]; then
  echo "run: $BIN is missing (build first)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN" "${@:2}"
fi

OUT="$(cd "$BUILD" && pwd)/run-session"
rm -rf "$OUT"
mkdir -p "$OUT/data" "$OUT/tmp" "$OUT/config" "$OUT/runtime"
chmod 700 "$OUT/runtime"

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 3>"$OUT/display" &
XVFB=$!
for _ in $(seq 1 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
if [ ! -s "$OUT/display" ]; then
  echo "run: Xvfb did not start" >&2
  kill "$XVFB" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$OUT/display")"

TRACE="$OUT/tmp/tovra-trace.txt"
SHOT="$OUT/screenshot.png"
# A short session: the new tab page, then the quit key after 8 s.
TOVRA_DATA="$OUT/data" TOVRA_TRACE=1 TMPDIR="$OUT/tmp" XDG_CONFIG_HOME="$OUT/config" \
XDG_RUNTIME_DIR="$OUT/runtime" \
TOVRA_TEST_HOOKS=1 TOVRA_TEST_KEYS=W TOVRA_TEST_KEYS_DELAY=8 \
  "$BIN" "${@:2}" >"$OUT/browser.log" 2>&1 &
BROWSER=$!

for _ in $(seq 1 70); do
  grep -q " ms tab 1 done " "$TRACE" 2>/dev/null && break
  kill -0 "$BROWSER" 2>/dev/null || break
  sleep 0.1
done
sleep 1.5
import -display "$DISPLAY" -window root "$SHOT" 2>/dev/null || echo "run: screenshot failed" >&2

for _ in $(seq 1 200); do kill -0 "$BROWSER" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$BROWSER" 2>/dev/null; then
  echo "run: the browser did not quit in time; stopping it" >&2
  kill "$BROWSER"
fi
wait "$BROWSER"
CODE=$?
kill "$XVFB" 2>/dev/null
wait "$XVFB" 2>/dev/null

echo "Tovra ran under Xvfb (no display here); exit code $CODE."
echo "  screenshot: $SHOT"
echo "  trace:      $TRACE"
echo "  log:        $OUT/browser.log"
echo "  data:       $OUT/data"
[ -f "$TRACE" ] && sed 's/^/    /' "$TRACE"
exit 0

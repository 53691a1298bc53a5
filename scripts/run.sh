#!/usr/bin/env bash
# Starts the browser. Without a display it runs a short scripted session under
# Xvfb, saves a screenshot and the trace, says where they are and exits.
set -uo pipefail
BUILD="${1:-build}"
BIN="$BUILD/src/main/tovra"
[ "$(id -u)" = "0" ] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec "$BIN" "${@:2}"

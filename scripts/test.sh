#!/usr/bin/env bash
# Runs every test: the unit tests through CTest (which also runs the page and
# end-to-end suites registered with it) and prints CTest's summary line.
set -uo pipefail
BUILD="${1:-build}"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD" || exit 1
ctest --output-on-failure -j "$(nproc)" --timeout 600

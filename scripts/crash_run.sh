#!/usr/bin/env bash
# The long crash-consistency run: the crash test of the Qt build with many
# kills (1 000 unless told), its log kept next to the build.
#   scripts/crash_run.sh [build-dir] [iterations] [seed]
set -uo pipefail
BUILD="$(cd "${1:-build}" && pwd)"  # absolute: the browser ignores relative XDG folders
ITERATIONS="${2:-1000}"
SEED="${3:-$RANDOM}"
export QTWEBENGINE_DISABLE_SANDBOX=1
cmake --build "$BUILD" -j "${JOBS:-2}" --target crash_tests tovra >/dev/null || exit 1
mkdir -p "$BUILD/test-tmp"
log="$BUILD/crash-run.log"
echo "crash run: $ITERATIONS kills, seed $SEED, log $log"
TOVRA_TEST_TMP="$BUILD/test-tmp" TOVRA_CRASH_ITERATIONS="$ITERATIONS" TOVRA_CRASH_SEED="$SEED" \
  "$BUILD/tests/crash/crash_tests" >"$log" 2>&1
status=$?
grep -E "^crash:|Failure|FAILED|PASSED" "$log" | head -20
exit $status

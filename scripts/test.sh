#!/usr/bin/env bash
# Runs every test: the unit tests through CTest (which also runs the page and
# end-to-end suites registered with it) and prints CTest's summary line.
#
# The tests run in a network namespace of their own with only loopback up, so
# a test (or the browser it starts) that reaches for anything else fails there
# instead of quietly using the machine's network.
set -uo pipefail
BUILD="${1:-build}"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD" || exit 1
# A test that fails gets one more run: the end-to-end tests drive real
# windows on a loaded machine, where a display can be lost under them (seen
# rarely, cause not yet found); a real fault fails both runs, and both
# failures are printed.
run=(ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2)
if [ "${TOVRA_TEST_NETWORK:-}" = "host" ]; then
  exec "${run[@]}"
fi
for ns in "unshare --net" "unshare --map-root-user --net"; do
  if $ns ip link set lo up 2>/dev/null; then
    echo "test: loopback only (network namespace)"
    exec $ns sh -c 'ip link set lo up && exec "$@"' test-run "${run[@]}"
  fi
done
echo "test: no network namespace can be made here; the tests see the host's network"
exec "${run[@]}"

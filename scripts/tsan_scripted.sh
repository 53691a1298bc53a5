#!/usr/bin/env bash
# One scripted run of the headless program from a ThreadSanitizer build: the
# scripted-run threads, the monitor tick and the list refresh post to the loop
# while keys and messages open, bookmark, switch and close tabs and change
# settings. A report (exit code 66) or any other failure fails the run.
#   scripts/tsan_scripted.sh <tsan-build-dir>
set -euo pipefail
BUILD="$(cd "${1:?tsan build dir}" && pwd)"
dir="$(mktemp -d "$BUILD/test-tmp/scripted-XXXXXX")"
mkdir -p "$dir/data" "$dir/home" "$dir/config"
status=0
env -i PATH="$PATH" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir" TOVRA_TRACE=1 \
  TOVRA_DATA="$dir/data" TSAN_OPTIONS="exitcode=66 second_deadlock_stack=1" \
  TOVRA_TEST_HOOKS=1 TOVRA_START="https://a.test/,https://b.test/" TOVRA_TEST_KEYS="t,t,d,w,n,p,A,A,W" TOVRA_TEST_KEYS_DELAY=1 \
  TOVRA_TEST_MSGS='[{"t":"set","k":"theme","v":"dark"},{"t":"go","v":"https://c.test/"},{"t":"site","host":"c.test","k":"shield","v":false},{"t":"set","k":"ram_cap_mb","v":800},{"t":"private","v":"https://p.test/"}]' \
  TOVRA_TEST_MSGS_DELAY=1 timeout 120 "$BUILD/src/main/tovra" >"$dir/out.txt" 2>&1 || status=$?
if [ $status -ne 0 ] || grep -q "ThreadSanitizer" "$dir/out.txt"; then
  cat "$dir/out.txt"
  echo "tsan scripted run: FAILED (exit $status), see $dir"
  exit 1
fi
echo "tsan scripted run: clean"
rm -rf "$dir"

#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan
# on) and runs each for FUZZ_SECONDS on a copy of its corpus. New inputs that
# raise coverage stay in the work folder; a crash leaves its input there too,
# to be copied into fuzz/corpus/<name> as a regression case once fixed.
#   scripts/fuzz.sh [build-dir] [seconds] [target...]
set -euo pipefail
BUILD="${1:-build-fuzz}"
SECONDS_EACH="${2:-${FUZZ_SECONDS:-30}}"
shift 2 2>/dev/null || shift $#
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVRA_FUZZ=ON -DTOVRA_WITH_QT=OFF -DTOVRA_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$ROOT/fuzz/corpus" && ls)
fi
cmake --build "$BUILD" -j "$JOBS" >/dev/null --target $(printf 'fuzz_%s ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
  work="$BUILD/fuzz-work/$t"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n "$ROOT/fuzz/corpus/$t/"* "$work/corpus/" 2>/dev/null || true
  dict=()
  [ -f "$ROOT/fuzz/$t.dict" ] && dict=(-dict="$ROOT/fuzz/$t.dict")
  echo "fuzz: $t for ${SECONDS_EACH}s"
  if ! "$BUILD/fuzz/fuzz_$t" "$work/corpus" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=25 \
       -artifact_prefix="$work/artifacts/" -max_len=65536 -rss_limit_mb=2048 \
       -print_final_stats=1 >"$work/log.txt" 2>&1; then
    echo "fuzz: $t FAILED, see $work/log.txt and $work/artifacts"
    status=1
  fi
  grep -E "stat::number_of_executed_units|cov:" "$work/log.txt" | tail -2 || true
done
exit $status

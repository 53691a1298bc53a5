#!/usr/bin/env bash
# Runs every benchmark binary, then the filter engine's tool on the shared
# request corpus when that data is present beside the project.
set -uo pipefail
BUILD="${1:-build}"
for b in $(find "$BUILD/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort); do
  echo "== $b"
  "$b" --benchmark_min_time=0.2
done
DATA="$(dirname "$0")/../../shared/data"
if [ -d "$DATA/filters" ] && [ -f "$DATA/requests/requests-dev.tsv" ]; then
  echo "== tovra-adbench"
  "$BUILD/tools/adbench/tovra-adbench" --lists "$DATA/filters" \
    --requests "$DATA/requests/requests-dev.tsv" --repeat 10 | tail -1
fi

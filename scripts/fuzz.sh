#!/usr/bin/env bash
# The fuzz targets (libFuzzer; needs clang and its runtime: bash scripts/install-deps.sh --fuzz).
# Builds them into build-fuzz, then
#   bash scripts/fuzz.sh                  runs each for a few seconds from its corpus, as ctest does
#   bash scripts/fuzz.sh NAME [SECONDS]   runs one (fuzz_irc_line, ...) longer, 600 s by default;
#                                         new inputs go to build-fuzz/fuzz/found/NAME, a crash
#                                         to build-fuzz/fuzz/crash-*
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzzing needs clang++: bash scripts/install-deps.sh --fuzz" >&2
  exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DRODIR_FUZZ=ON -DRODIR_BUILD_TESTS=OFF -DRODIR_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"${JOBS:-2}" --target fuzz
if [ $# -eq 0 ]; then
  exec ctest --test-dir build-fuzz -L fuzz --output-on-failure
fi
name="$1"
seconds="${2:-600}"
found="build-fuzz/fuzz/found/$name"
mkdir -p "$found"
cd build-fuzz/fuzz
exec "./$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "found/$name" \
  "../../fuzz/corpus/$name"

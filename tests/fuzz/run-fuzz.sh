#!/bin/sh
# Builds the fuzz targets with clang and runs each for SECONDS from the seed
# corpus; fails on the first crash, leak, sanitizer report, timeout or
# out-of-memory.
#
#   run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -eu
src=$1
out=$2
seconds=$3

cmake -S "$src/tests/fuzz/targets" -B "$out" \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTCR_SOURCE_DIR="$src" >/dev/null
cmake --build "$out" -j "$(nproc)"

mkdir -p "$out/artifacts"
for target in project evt gtfs; do
    # New inputs go to a corpus below the build folder, never into the seeds.
    corpus="$out/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz_$target: $seconds s"
    "$out/fuzz_$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -dict="$src/tests/fuzz/$target.dict" \
        -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1 \
        "$corpus" "$src/tests/fixtures/project/fuzz/$target"
done

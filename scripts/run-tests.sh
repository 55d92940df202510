#!/bin/sh
# Installs what is missing, builds Stopcaster and runs every test headless.
# The output ends with ctest's summary.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
exec ctest --output-on-failure -j "$(nproc)"

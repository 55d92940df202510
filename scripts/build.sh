#!/bin/sh
# Installs what is missing and builds Stopcaster in build/; the other scripts
# start with it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

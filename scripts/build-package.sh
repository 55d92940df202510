#!/bin/sh
# Installs what is missing, builds Stopcaster and makes its Debian package,
# build/stopcaster_VERSION_ARCH.deb, for `apt install`.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cd build
exec cpack

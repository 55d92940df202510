#!/bin/sh
# Installs what is missing, builds Stopcaster and makes its Debian package,
# build/stopcaster_VERSION_ARCH.deb, for `apt install`.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
exec cpack

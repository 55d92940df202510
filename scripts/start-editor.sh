#!/bin/sh
# Installs what is missing, builds Stopcaster and starts the editor.
# Arguments are passed on to the editor (a project file, "/sound:N").
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec ./build/bin/stopcaster "$@"

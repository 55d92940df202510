#!/bin/sh
# Installs what is missing, builds Stopcaster and starts the editor.
# Arguments are passed on to the editor (a project file, "/sound:N").
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/bin/stopcaster "$@"

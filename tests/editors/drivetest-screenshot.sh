#!/bin/sh
# Photographs the drive-test window under Xvfb, with a window manager and
# tiles from a local tile server (lang=en for the texts untranslated).
#
#   tests/editors/drivetest-screenshot.sh OUTPUT.png
set -eu
cd "$(dirname "$0")/../.."
out=$(realpath -m "$1")
./scripts/install-deps.sh screenshot
cmake --build build -j "$(nproc)" --target stcr_drivetest_demo

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"

HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 &
    ./build/tests/editors/stcr_drivetest_demo "'"${lang:+lang=$lang}"'" &
    app=$!
    xdotool search --sync --onlyvisible --pid $app windowactivate --sync >/dev/null 2>&1 || true
    # Time for the tiles to arrive and the window to settle.
    sleep 3
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1024x768 -i "$DISPLAY" -frames:v 1 "'"$out"'"
    kill $app
' sh
echo "$out"

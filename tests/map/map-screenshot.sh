#!/bin/sh
# Photographs the map window under Xvfb, with a window manager and tiles
# from a local tile server: with the course pointer shown (Ctrl held); with
# "branch", the stop among the other stops of its branch; with "failure",
# a server that answers every tile with an error; with "settings", the
# network settings open over the window (with "bad" too, an unusable
# address typed in); with "smallest", the window shrunk as far as it goes.
# "en" keeps the texts English.
#
#   tests/map/map-screenshot.sh OUTPUT.png [branch|failure|settings|smallest] [en] [bad]
set -eu
cd "$(dirname "$0")/../.."
out=$(realpath -m "$1")
mode=${2:-pointer}
shift $(( $# < 2 ? $# : 2 ))
# The rest ("en", "bad") is handed to the demo.
extra="$*"
./scripts/install-deps.sh screenshot
cmake --build build -j "$(nproc)" --target stcr_map_demo

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"

HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 &
    ./build/tests/map/stcr_map_demo "'"$mode"'" '"$extra"' &
    app=$!
    xdotool search --sync --onlyvisible --name "^Map$" windowactivate --sync >/dev/null 2>&1 || true
    # Time for the tiles to arrive and the window to settle.
    sleep 2
    [ "'"$mode"'" = pointer ] && xdotool keydown ctrl
    sleep 0.5
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1024x768 -i "$DISPLAY" -frames:v 1 "'"$out"'"
    [ "'"$mode"'" = pointer ] && xdotool keyup ctrl
    kill $app
' sh
echo "$out"

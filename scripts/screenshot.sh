#!/bin/sh
# Takes a screenshot of the editor's main window in a real X server (Xvfb)
# with a window manager, so the title bar shows as users see it.
#
#   screenshot.sh OUTPUT.png [editor arguments]
#
# The editor runs with a private home, so the user's settings are not used.
set -eu
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
shift
./scripts/install-deps.sh screenshot
cmake --build build -j "$(nproc)" --target stopcaster

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime"
chmod 700 "$root/runtime"

HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
XDG_RUNTIME_DIR="$root/runtime" \
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 &
    ./build/bin/stopcaster "$@" &
    app=$!
    xdotool search --sync --onlyvisible --name "Stopcaster" >/dev/null
    # Let the window manager decorate the window and the editor paint it.
    xdotool search --sync --onlyvisible --name "Stopcaster" windowactivate --sync >/dev/null 2>&1 || true
    sleep 1
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1024x768 -i "$DISPLAY" -frames:v 1 "'"$out"'"
    kill $app
' sh "$@"
echo "$out"

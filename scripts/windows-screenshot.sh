#!/bin/sh
# Photographs the Windows build's editor under Wine on Xvfb: the "Stops" page
# of a small project (the demo program that tests/app/stops-screenshot.sh
# uses, built for Windows).
#
#   scripts/windows-screenshot.sh OUT.png
set -eu
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
./scripts/install-deps.sh screenshot
OUT=${STCR_WIN64_OUT:-$PWD/build-win64}
prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
cp -a "$OUT/wine-template/." "$prefix/"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    out=$1
    openbox >/dev/null 2>&1 &
    wine "$2/bin/stcr_stops_demo.exe" page &
    app=$!
    xdotool search --sync --onlyvisible --name "Stopcaster" windowactivate --sync >/dev/null 2>&1 || true
    # Wine draws the window a while after it maps; the tiles come after.
    sleep 8
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1280x800 -i "$DISPLAY" -frames:v 1 "$out"
    kill $app
' sh "$out" "$OUT"
echo "$out"

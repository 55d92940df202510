#!/bin/sh
# Photographs the "Stops" page of the main window, and the map window opened
# from a stop, under Xvfb with a window manager and tiles from a local tile
# server; with MAIN.png also the "Main" page of the same project. Arguments
# of the form key=value go to stcr_stops_demo (size=WxH, lang=en).
#
#   tests/app/stops-screenshot.sh PAGE.png MAP.png [MAIN.png] [key=value...]
set -eu
cd "$(dirname "$0")/../.."
page=$(realpath -m "$1")
map=$(realpath -m "$2")
shift 2
main=
case "${1:-}" in
*=*|"") ;;
*) main=$(realpath -m "$1"); shift ;;
esac
./scripts/install-deps.sh screenshot
cmake --build build -j "$(nproc)" --target stcr_stops_demo

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"

# shoot OUTPUT.png WINDOW-TITLE-PATTERN [demo arguments]
shoot() {
    out=$1
    title=$2
    shift 2
    HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
        out=$1
        title=$2
        shift 2
        openbox >/dev/null 2>&1 &
        ./build/tests/app/stcr_stops_demo "$@" &
        app=$!
        xdotool search --sync --onlyvisible --name "$title" windowactivate --sync >/dev/null 2>&1 || true
        # Time for the tiles to arrive and the windows to settle.
        sleep 2
        ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1280x800 -i "$DISPLAY" -frames:v 1 "$out"
        kill $app
    ' sh "$out" "$title" "$@"
}

shoot "$page" "Stopcaster" page "$@"
shoot "$map" "^(Map|Карта)(: .*)?$" map "$@"
[ -z "$main" ] || shoot "$main" "Stopcaster" page=main "$@"
echo "$page" "$map" $main

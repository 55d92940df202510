#!/bin/sh
# Photographs each dialog of the editor over the main window, in Russian and
# in English, under Xvfb with a window manager, into FOLDER as
# DIALOG-ru.png and DIALOG-en.png; with DIALOG names only those.
#
#   tests/app/dialogs-screenshot.sh FOLDER [DIALOG...]
set -eu
cd "$(dirname "$0")/../.."
folder=$(realpath -m "$1")
shift
dialogs=${*:-check findings save progress failed done gtfs gtfsnote speech unsaved openerror importerror}
./scripts/install-deps.sh screenshot
cmake --build build -j "$(nproc)" --target stcr_dialogs_demo
mkdir -p "$folder"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for dialog in $dialogs; do
    for lang in ru en; do
        # Each dialog in a home of its own, so that none remembers another.
        rm -rf "$root/home" "$root/runtime" "$root/tmp"
        mkdir -p "$root/home" "$root/runtime" "$root/tmp"
        chmod 700 "$root/runtime"
        HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
        xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
            openbox >/dev/null 2>&1 &
            ./build/tests/app/stcr_dialogs_demo "$@"
        ' sh "$dialog" "out=$folder/$dialog-$lang.png" "lang=$lang" >/dev/null 2>&1 \
            || echo "$dialog ($lang): no picture" >&2
    done
done
ls "$folder"

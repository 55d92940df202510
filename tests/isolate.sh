#!/bin/sh
# Runs one test program with a private home, settings, data, cache and
# temporary folder, and Qt's offscreen platform, so that a test never touches
# the user's settings, logs or tile cache and needs no display.
#
# A QtTest program that skips some of its functions still exits 0; the line
# "stcr-test: skipped" after its output then lets ctest report it as
# skipped (SKIP_REGULAR_EXPRESSION in tests/CMakeLists.txt). A program that
# fails stays failed.
#
#   isolate.sh PROGRAM [ARGS...]
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/stcr-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp" "$root/runtime"
chmod 700 "$root/runtime"

export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

{ "$@" 2>&1; echo $? >"$root/status"; } | tee "$root/output"
status=$(cat "$root/status")
if [ "$status" -eq 0 ] && grep -q '^SKIP   : ' "$root/output"; then
    echo "stcr-test: skipped"
fi
rm -rf "$root"
exit "$status"

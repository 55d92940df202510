#!/bin/sh
# Installs the Debian packages that building, running and testing Stopcaster need.
# Only packages that are missing are installed; nothing happens when all are present.
#
#   install-deps.sh              what building and testing need
#   install-deps.sh screenshot   also a window manager and X tools for screenshots
set -eu

PACKAGES="
build-essential
cmake
pkg-config
qtbase5-dev
qttools5-dev
qttools5-dev-tools
qttranslations5-l10n
liblua5.1-0-dev
ffmpeg
portaudio19-dev
libsndfile1-dev
libsamplerate0-dev
libespeak-ng-dev
espeak-ng-data
libzip-dev
unzip
libasound2-plugins
qtkeychain-qt5-dev
gnome-keyring
dbus
dbus-x11
xvfb
xauth
clang
libclang-rt-14-dev
desktop-file-utils
appstream
shared-mime-info
man-db
file
lintian
"

SCREENSHOT_PACKAGES="
openbox
xdotool
x11-utils
"

if [ "${1:-}" = "screenshot" ]; then
    PACKAGES="$PACKAGES $SCREENSHOT_PACKAGES"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing

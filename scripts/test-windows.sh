#!/bin/bash
# Tests the Windows build of scripts/build-windows.sh under Wine:
#  - the test programs through ctest, each in a Wine prefix of its own
#    (scripts/wine-run.sh, the build's CMAKE_CROSSCOMPILING_EMULATOR);
#  - the portable zip's stopcaster-cli.exe against the Linux build's
#    stopcaster-cli on the same files: the same bytes out;
#  - the installer: silent install, the installed program, the .stcr file
#    type, silent uninstall leaving none of the program's files.
# STCR_WIN64_OUT (default build-win64) is the Windows build's folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${STCR_WIN64_OUT:-$ROOT/build-win64}
JOBS=${STCR_WIN64_JOBS:-$(nproc)}
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
STEP_PREFIX=test-windows
# shellcheck source=windows-steps.sh
. "$ROOT/scripts/windows-steps.sh"

VERSION=$(sed -n 's/^project(Stopcaster VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
LOGS=$OUT/test-logs
WORK=$OUT/test-work
TEMPLATE=$OUT/wine-template

if [ ! -f "$OUT/stopcaster-$VERSION-win64.zip" ]; then
    echo "test-windows: no Windows build in $OUT; run scripts/build-windows.sh first" >&2
    exit 1
fi

make_template()
{
    rm -rf "$TEMPLATE"
    WINEPREFIX=$TEMPLATE wineboot -i
    WINEPREFIX=$TEMPLATE wineserver -w
    [ -f "$TEMPLATE/system.reg" ]
}

run_test_programs()
{
    export STCR_WINE_TEMPLATE=$TEMPLATE
    # ffmpeg.exe, the tests' sound maker, from the build's bin folder.
    export WINEPATH="Z:${OUT//\//\\}\\bin"
    ctest --test-dir "$OUT" -j"$JOBS" --output-on-failure --timeout 600
}

# The Linux build's stopcaster-cli, to compare with; built if missing.
linux_cli()
{
    if [ ! -x "$ROOT/build/bin/stopcaster-cli" ]; then
        "$ROOT/scripts/build.sh" >&2
    fi
    echo "$ROOT/build/bin/stopcaster-cli"
}

# A prefix for several programs in a row.
fresh_prefix()
{
    rm -rf "$1"
    cp -a "$TEMPLATE" "$1"
}

compare_cli()
{
    local linux=$1 win=$WORK/portable/stopcaster-$VERSION-win64/stopcaster-cli.exe
    local prefix=$WORK/wine-cli
    rm -rf "$WORK/portable" "$WORK/linux" "$WORK/windows"
    mkdir -p "$WORK/portable"
    unzip -q "$OUT/stopcaster-$VERSION-win64.zip" -d "$WORK/portable"
    fresh_prefix "$prefix"
    # Cyrillic letters and spaces in every name.
    local folder="Проект и звуки"
    for side in linux windows; do
        mkdir -p "$WORK/$side/$folder/sounds"
        cp "$ROOT/tests/fixtures/project/cyrillic-sounds.stcr" "$WORK/$side/$folder/Проект 1.stcr"
    done
    # The project's one sound, an MP3 at another rate than the device's.
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.4:sample_rate=22050" -ac 2 \
        "$WORK/linux/$folder/sounds/Тон 1.mp3"
    cp "$WORK/linux/$folder/sounds/Тон 1.mp3" "$WORK/windows/$folder/sounds/"
    # The same commands on both sides, each side in its own folder.
    local commands=(
        'check "Проект 1.stcr"'
        'save "Проект 1.stcr" "Проект 2.stcr"'
        'dump "Проект 2.stcr" > dump.json'
        'lint "Проект 2.stcr" --json > lint.json'
        'script "Проект 2.stcr" 7 > script.lua'
        'script "Проект 2.stcr" 7 --encoding UTF-8 > script-utf8.lua'
        'export "Проект 2.stcr" --output export'
    )
    local c status_linux status_windows
    for c in "${commands[@]}"; do
        echo "== $c"
        set +e
        (cd "$WORK/linux/$folder" && eval "\"$linux\" $c")
        status_linux=$?
        (cd "$WORK/windows/$folder" && eval "WINEPREFIX=\"$prefix\" wine \"$win\" $c")
        status_windows=$?
        set -e
        echo "exit status: Linux $status_linux, Windows $status_windows"
        [ "$status_linux" -eq "$status_windows" ]
    done
    WINEPREFIX=$prefix wineserver -w
    # Every file the same, byte for byte.
    diff -r "$WORK/linux/$folder" "$WORK/windows/$folder"
    echo "the same files:"
    (cd "$WORK/windows/$folder" && find . -type f | sort)
    grep -q "$VERSION" < <(WINEPREFIX=$prefix wine "$win" --version)
}

test_installer()
{
    local prefix=$WORK/wine-install
    fresh_prefix "$prefix"
    export WINEPREFIX=$prefix
    local dir="$prefix/drive_c/Program Files/Stopcaster"
    local docs="$prefix/drive_c/users/$USER/Documents"
    mkdir -p "$docs"
    echo "a project of the user's" >"$docs/mine.stcr"

    wine "$OUT/stopcaster-$VERSION-setup.exe" /S
    wineserver -w
    echo "installed:"
    ls "$dir"
    [ -f "$dir/stopcaster.exe" ] && [ -f "$dir/stopcaster-cli.exe" ] && [ -f "$dir/platforms/qwindows.dll" ]
    wine "C:\\Program Files\\Stopcaster\\stopcaster-cli.exe" --version | tee "$WORK/version.txt"
    grep -q "$VERSION" "$WORK/version.txt"
    wine reg query 'HKLM\Software\Classes\.stcr' | tee "$WORK/reg.txt"
    grep -q "Stopcaster.Project" "$WORK/reg.txt"
    wine reg query 'HKLM\Software\Classes\Stopcaster.Project\shell\open\command' | tee "$WORK/reg.txt"
    grep -q 'stopcaster.exe' "$WORK/reg.txt"
    [ -f "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Stopcaster.lnk" ]

    # The uninstaller copies itself away and runs from there: wait for it.
    wine "C:\\Program Files\\Stopcaster\\uninstall.exe" /S
    wineserver -w
    if [ -e "$dir" ]; then
        echo "left behind:"
        find "$dir"
        return 1
    fi
    if wine reg query 'HKLM\Software\Classes\.stcr' >/dev/null 2>&1; then
        echo ".stcr is still registered"
        return 1
    fi
    [ ! -e "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Stopcaster.lnk" ]
    # The user's files stay.
    [ -f "$docs/mine.stcr" ]
    wineserver -w
    echo "installed and uninstalled silently"
}

mkdir -p "$LOGS" "$WORK"
step "Wine prefix" "$LOGS/wineboot.log" make_template
step "test programs under Wine" "$LOGS/ctest.log" run_test_programs
tail -n 3 "$LOGS/ctest.log"
LINUX_CLI=$(linux_cli)
step "stopcaster-cli.exe against stopcaster-cli" "$LOGS/cli-compare.log" compare_cli "$LINUX_CLI"
step "installer" "$LOGS/installer.log" test_installer
rm -rf "$WORK"
echo "test-windows: all passed"

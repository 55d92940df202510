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
# Wine takes its code pages from the locale: Windows-1251 and 866, as on the
# operators' Russian Windows (the locale is made when missing).
export LC_ALL=ru_RU.UTF-8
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

# The test programs that pass under Wine are the ones the Windows build
# registers (STCR_WINE_TESTS in tests/CMakeLists.txt); README.md says why
# each other one is not run.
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

# A file's text in the Windows form of the program's own files: the local
# 8-bit encoding (Windows-1251 on the operators' Russian Windows) and CR LF.
windows_form()
{
    iconv -f UTF-8 -t WINDOWS-1251 "$1" | sed 's/$/\r/'
}

# Runs `command` on both sides, each in its own folder, and expects the same
# exit status.
both()
{
    local c=$1 status_linux status_windows
    echo "== $c"
    set +e
    (cd "$WORK/linux/$FOLDER" && eval "\"$LINUX_CLI\" $c")
    status_linux=$?
    (cd "$WORK/windows/$FOLDER" && eval "wine \"$WIN_CLI\" $c")
    status_windows=$?
    set -e
    echo "exit status: Linux $status_linux, Windows $status_windows"
    [ "$status_linux" -eq "$status_windows" ]
}

# The same bytes, or the Windows form of the same text.
same()
{
    cmp "$WORK/linux/$FOLDER/$1" "$WORK/windows/$FOLDER/$1"
    echo "the same bytes: $1"
}

same_text()
{
    windows_form "$WORK/linux/$FOLDER/$1" | cmp - "$WORK/windows/$FOLDER/$1"
    echo "the same text, in the Windows form: $1"
}

compare_cli()
{
    WIN_CLI=$WORK/portable/stopcaster-$VERSION-win64/stopcaster-cli.exe
    rm -rf "$WORK/portable" "$WORK/linux" "$WORK/windows"
    mkdir -p "$WORK/portable"
    unzip -q "$OUT/stopcaster-$VERSION-win64.zip" -d "$WORK/portable"
    fresh_prefix "$WORK/wine-cli"
    export WINEPREFIX=$WORK/wine-cli
    # Cyrillic letters and spaces in every name.
    FOLDER="Проект и звуки"
    mkdir -p "$WORK/linux/$FOLDER/sounds" "$WORK/windows/$FOLDER/sounds"
    local fixture=$ROOT/tests/fixtures/project/cyrillic-sounds.stcr
    cp "$fixture" "$WORK/linux/$FOLDER/Проект 1.stcr"
    windows_form "$fixture" >"$WORK/windows/$FOLDER/Проект 1.stcr"
    # The project's one sound, an MP3 at another rate than the device's.
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.4:sample_rate=22050" -ac 2 \
        "$WORK/linux/$FOLDER/sounds/Тон 1.mp3"
    cp "$WORK/linux/$FOLDER/sounds/Тон 1.mp3" "$WORK/windows/$FOLDER/sounds/"

    both 'check "Проект 1.stcr"'
    both 'save "Проект 1.stcr" "Проект 2.stcr"'
    same_text "Проект 2.stcr"
    both 'dump "Проект 2.stcr" > dump.json'
    same dump.json
    both 'lint "Проект 2.stcr" --json > lint.json'
    same lint.json
    # Output for programs keeps its bytes on every platform.
    both 'script "Проект 2.stcr" 7 > script.lua'
    same script.lua
    both 'script "Проект 2.stcr" 7 --encoding UTF-8 > script-utf8.lua'
    same script-utf8.lua
    both 'export "Проект 2.stcr" --output export'
    local f
    while IFS= read -r f; do
        case $f in
            *.wav) same "$f" ;;
            # Scripts in the device's encoding, with the platform's line ends.
            *) sed 's/$/\r/' "$WORK/linux/$FOLDER/$f" | cmp - "$WORK/windows/$FOLDER/$f"
               echo "the same script, with CR LF: $f" ;;
        esac
    done < <(cd "$WORK/linux/$FOLDER" && find export -type f | sort)
    # Spoken names: the same samples from the same espeak-ng and its data;
    # the project names them by their absolute paths, which differ.
    both 'speak "Проект 2.stcr" --output "Проект 3.stcr" --overwrite'
    local spoken=0
    while IFS= read -r f; do
        same "$f"
        spoken=$((spoken + 1))
    done < <(cd "$WORK/linux/$FOLDER" && find sounds -name '*.wav' | sort)
    [ "$spoken" -gt 0 ]
    sed "s|$WORK/linux/|Z:$WORK/windows/|" "$WORK/linux/$FOLDER/Проект 3.stcr" >"$WORK/spoken.stcr"
    windows_form "$WORK/spoken.stcr" | cmp - "$WORK/windows/$FOLDER/Проект 3.stcr"
    echo "the same text, in the Windows form, but for the paths: Проект 3.stcr"
    diff <(cd "$WORK/linux/$FOLDER" && find . -type f | sort) <(cd "$WORK/windows/$FOLDER" && find . -type f | sort)
    wine "$WIN_CLI" --version | tee "$WORK/version.txt"
    grep -q "$VERSION" "$WORK/version.txt"
    wineserver -w
}

test_installer()
{
    local prefix=$WORK/wine-install
    fresh_prefix "$prefix"
    export WINEPREFIX=$prefix
    local dir="$prefix/drive_c/Program Files/Stopcaster"
    local docs
    docs="$prefix/drive_c/users/$(id -un)/Documents"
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

# Wine hands a SIGINT to a Windows program as Ctrl+C: the probe, caught with
# a write under way, must leave the file as it was and nothing beside it.
test_interrupt()
{
    fresh_prefix "$WORK/wine-interrupt"
    export WINEPREFIX=$WORK/wine-interrupt
    local dir=$WORK/interrupt line status=0
    rm -rf "$dir"
    mkdir -p "$dir"
    echo old >"$dir/p.stcr"
    coproc PROBE { exec wine "$OUT/bin/stcr_interrupt_probe.exe" "Z:${dir//\//\\}\\p.stcr"; }
    local pid=$PROBE_PID
    # Neither a probe that the interrupt did not end nor the prefix's server
    # outlives the step (the number is expanded now, on purpose).
    # shellcheck disable=SC2064
    trap "kill -KILL $pid 2>/dev/null || true; wineserver -k 2>/dev/null || true" EXIT
    read -r -t 60 line <&"${PROBE[0]}"
    [ "${line%$'\r'}" = writing ]
    echo "writing: $(ls -A "$dir" | tr '\n' ' ')"
    [ "$(ls -A "$dir" | wc -l)" -eq 2 ]
    kill -INT "$pid"
    wait "$pid" || status=$?
    echo "ended with $status: $(ls -A "$dir" | tr '\n' ' ')"
    # 0xC000013A, STATUS_CONTROL_C_EXIT, as an exit status.
    [ "$status" -eq 58 ]
    [ "$(ls -A "$dir")" = p.stcr ]
    [ "$(cat "$dir/p.stcr")" = old ]
}

russian_locale()
{
    locale -a | grep -qi '^ru_RU.utf8$' && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    dpkg -s locales >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y locales
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen
    $sudo locale-gen
}

mkdir -p "$LOGS" "$WORK"
LC_ALL=C.UTF-8 step "Russian locale" "$LOGS/locale.log" russian_locale
step "Wine prefix" "$LOGS/wineboot.log" make_template
step "test programs under Wine" "$LOGS/ctest.log" run_test_programs
tail -n 3 "$LOGS/ctest.log"
LINUX_CLI=$(linux_cli)
step "stopcaster-cli.exe against stopcaster-cli" "$LOGS/cli-compare.log" compare_cli
step "interrupt of a write" "$LOGS/interrupt.log" test_interrupt
step "installer" "$LOGS/installer.log" test_installer
rm -rf "$WORK"
echo "test-windows: all passed"

#!/bin/bash
# Builds Stopcaster for 64-bit Windows on Debian 12: every library the program
# links, from Debian's own sources, into a cache outside the checkout, then
# the project with cmake/mingw-w64-x86_64.cmake, then the portable zip and
# the installer in build-win64/.
#
#   scripts/build-windows.sh              everything
#   scripts/build-windows.sh --libs [NAME...]   the libraries only (or some)
#   scripts/build-windows.sh --project    the project and its packages only,
#                                         from libraries already in the cache
#
# STCR_WIN64_CACHE (default ~/.cache/stopcaster/win64) holds one prefix per
# library, with a stamp naming the Debian source's version and the hash of its
# recipe; the stamp is written only after the library installed, so a library
# whose build stopped is built again from the start next time.
# STCR_WIN64_JOBS (default: the number of cores) bounds the parallel jobs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${STCR_WIN64_CACHE:-$HOME/.cache/stopcaster/win64}
JOBS=${STCR_WIN64_JOBS:-$(nproc)}
OUT=${STCR_WIN64_OUT:-$ROOT/build-win64}
HOST=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
export STCR_WIN64_CACHE=$CACHE
export LC_ALL=C.UTF-8

# The libraries in build order, each "name:Debian source package". Lua,
# libzip, the codecs, libsndfile, libsamplerate, PortAudio and ffmpeg come
# after Qt only because Qt takes longest and is needed by nothing of theirs;
# QtKeychain needs Qt.
LIBRARIES=(
    qtbase:qtbase-opensource-src
    qtkeychain:qtkeychain
    espeak:espeak-ng
    lua:lua5.1
    libzip:libzip
    ogg:libogg
    vorbis:libvorbis
    flac:flac
    opus:opus
    mpg123:mpg123
    lame:lame
    sndfile:libsndfile
    samplerate:libsamplerate
    portaudio:portaudio19
    ffmpeg:ffmpeg
)

DEBIAN_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    libz-mingw-w64-dev wine wine64 nsis cmake make pkg-config dpkg-dev nasm
    python3 perl zip unzip xvfb xauth qttools5-dev qttools5-dev-tools qttranslations5-l10n
    autoconf automake libtool icoutils gcc
)

# ---------------------------------------------------------------- steps

STEP_PREFIX=build-windows
# shellcheck source=windows-steps.sh
. "$ROOT/scripts/windows-steps.sh"

install_packages()
{
    local missing=()
    for p in "${DEBIAN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# A deb-src entry for the archive the machine's deb entries use, in a list
# file of its own.
add_source_entries()
{
    local list=/etc/apt/sources.list.d/stopcaster-win64-src.sources
    [ -f /etc/apt/sources.list.d/debian.sources ] || list=/etc/apt/sources.list.d/stopcaster-win64-src.list
    if apt-cache showsrc --only-source lua5.1 2>/dev/null | grep -q '^Version:'; then
        return 0
    fi
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    {
        # Debian 12's own list, in either of its two forms.
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
        elif [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list
        fi
    } | $sudo tee "$list" >/dev/null
    $sudo apt-get update
}

source_version()
{
    apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# The hash of what builds a library: its recipe, the helpers it uses, the
# toolchain file and the compiler's version.
recipe_hash()
{
    {
        declare -f "recipe_$1" configure_autotools configure_cmake
        cat "$TOOLCHAIN"
        "$HOST-gcc-posix" --version | head -n 1
    } | sha256sum | cut -c1-16
}

# Fetches the source with apt-get source and unpacks it with Debian's patches
# applied (qtbase: the upstream tarball as it stands, which is what its
# configuration for Windows was made with).
unpack_source()
{
    local name=$1 package=$2 version=$3 dest=$4
    local downloads=$CACHE/src/$package
    mkdir -p "$downloads"
    # The archive may lack an upstream signature (.asc) that the .dsc names;
    # the source itself must all be there.
    (cd "$downloads" && apt-get source --download-only "$package=$version") || true
    local dsc=$downloads/${package}_${version#*:}.dsc
    [ -f "$dsc" ] || { echo "no $dsc" >&2; return 1; }
    local f
    for f in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\)$/\1/p' "$dsc"); do
        case $f in *.asc) continue ;; esac
        [ -f "$downloads/$f" ] || { echo "the archive does not have $f" >&2; return 1; }
    done
    rm -rf "$dest"
    if [ "$name" = qtbase ]; then
        mkdir -p "$dest"
        tar -xf "$downloads"/"${package}"_*.orig.tar.* -C "$dest" --strip-components=1
    else
        dpkg-source --no-check -x "$dsc" "$dest"
    fi
}

build_library()
{
    local name=$1 package=$2
    local version hash stamp
    version=$(source_version "$package")
    [ -n "$version" ] || { echo "build-windows: Debian has no source package $package" >&2; exit 1; }
    hash=$(recipe_hash "$name")
    stamp=$CACHE/stamps/$name
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$package $version $hash" ] && [ -d "$CACHE/prefix/$name" ]; then
        echo "build-windows: $name $version (cached)"
        return 0
    fi
    rm -f "$stamp"
    # Without the epoch: a colon in a path breaks makefiles.
    local S=$CACHE/src/$name-${version#*:} B=$CACHE/build/$name P=$CACHE/prefix/$name
    rm -rf "$B" "$P"
    mkdir -p "$B" "$CACHE/stamps" "$CACHE/logs"
    step "$name: source $package $version" "$CACHE/logs/$name-source.log" unpack_source "$name" "$package" "$version" "$S"
    step "$name: build" "$CACHE/logs/$name-build.log" run_recipe "$name" "$S" "$B" "$P"
    echo "$package $version $hash" >"$stamp"
}

run_recipe()
{
    local name=$1 S=$2 B=$3 P=$4
    cd "$B"
    set -x
    "recipe_$name"
    set +x
}

# Where the libraries already built are found by the next ones.
library_environment()
{
    local dirs= flags= libs=
    for s in "$CACHE"/stamps/*; do
        [ -f "$s" ] || continue
        local p=$CACHE/prefix/$(basename "$s")
        [ -d "$p/lib/pkgconfig" ] && dirs=$dirs${dirs:+:}$p/lib/pkgconfig
        [ -d "$p/include" ] && flags="$flags -I$p/include"
        [ -d "$p/lib" ] && libs="$libs -L$p/lib"
    done
    export PKG_CONFIG_LIBDIR=$dirs${dirs:+:}/usr/$HOST/lib/pkgconfig
    export PKG_CONFIG_PATH=
    export CPPFLAGS="$flags"
    export LDFLAGS="$libs"
}

configure_autotools()
{
    library_environment
    "$S/configure" --host=$HOST --prefix="$P" --enable-shared --disable-static \
        CC=$HOST-gcc-posix CXX=$HOST-g++-posix "$@"
}

configure_cmake()
{
    library_environment
    cmake -S "$S" -B "$B" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$P" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
        -DCMAKE_CROSSCOMPILING_EMULATOR= "$@"
}

# ---------------------------------------------------------------- recipes
# Each runs in its build folder $B with the source in $S, installing into $P.

recipe_qtbase()
{
    # Qt's Schannel back-end names Secur32 and Crypt32 with capitals; MinGW's
    # import libraries are lower-case.
    mkdir -p "$P/caps"
    for l in Secur32 Crypt32; do
        ln -sf "/usr/$HOST/lib/lib$(echo $l | tr A-Z a-z).a" "$P/caps/lib$l.a"
    done
    "$S/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$HOST- \
        -opensource -confirm-license -release -nomake examples -nomake tests \
        -no-opengl -schannel -no-openssl -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype \
        -qt-pcre -qt-harfbuzz -no-dbus -no-icu -no-sql-sqlite -no-feature-tabletevent \
        -prefix "$P" -L "$P/caps"
    make -j"$JOBS"
    make install
}

recipe_qtkeychain()
{
    # Windows' Credential Manager back-end. Its messages stay untranslated:
    # the translation tools are the build machine's, not the cache's Qt.
    configure_cmake -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON \
        -DCMAKE_PREFIX_PATH="$CACHE/prefix/qtbase"
    cmake --build . -j"$JOBS"
    cmake --install .
}

# espeak-ng compiles its own data (phonemes, dictionaries) with the program
# it builds, so the data comes from a build for this machine and the Windows
# build makes the library only; both are little-endian, so the data is the
# same. No audio output, Sonic, Klatt's speech player or MBROLA: the program
# only takes the samples.
recipe_espeak()
{
    local ESPEAK_OPTIONS=(--without-pcaudiolib --without-sonic --without-speechplayer --without-mbrola --without-async)
    cp -a "$S" native
    cp -a "$S" windows
    (cd native && ./autogen.sh && ./configure "${ESPEAK_OPTIONS[@]}" && make -j"$JOBS")
    cd windows
    ./autogen.sh
    S=$PWD configure_autotools "${ESPEAK_OPTIONS[@]}" --disable-rpath
    # libtool makes a DLL only when told that nothing is left undefined.
    local flags="-version-info 2:51:1 -no-undefined -lpthread -lm"
    make -j"$JOBS" src/libespeak-ng.la src_libespeak_ng_la_LDFLAGS="$flags"
    make install-libLTLIBRARIES install-pkgconfigDATA install-espeak_includeHEADERS \
        install-espeak_ng_includeHEADERS src_libespeak_ng_la_LDFLAGS="$flags"
    mkdir -p "$P/share"
    cp -a ../native/espeak-ng-data "$P/share/"
    [ -f "$P/share/espeak-ng-data/phontab" ] && [ -f "$P/share/espeak-ng-data/ru_dict" ]
}

recipe_lua()
{
    # Lua's makefile builds a static library only; the DLL is made as
    # Lua's own mingw target does, from the core and the standard libraries.
    local objects=()
    for c in "$S"/src/*.c; do
        case $(basename "$c") in lua.c | luac.c | print.c) continue ;; esac
        $HOST-gcc-posix -O2 -Wall -DLUA_BUILD_AS_DLL -c "$c" -o "$(basename "$c" .c).o"
        objects+=("$(basename "$c" .c).o")
    done
    mkdir -p "$P/bin" "$P/lib/pkgconfig" "$P/include"
    $HOST-gcc-posix -shared -o "$P/bin/lua51.dll" "${objects[@]}" -Wl,--out-implib,"$P/lib/liblua51.dll.a"
    cp "$S"/src/lua.h "$S"/src/luaconf.h "$S"/src/lualib.h "$S"/src/lauxlib.h "$S"/etc/lua.hpp "$P/include/"
    cat >"$P/lib/pkgconfig/lua5.1.pc" <<EOF
prefix=$P
Name: Lua
Description: Lua 5.1 for Windows
Version: 5.1.5
Libs: -L\${prefix}/lib -llua51
Cflags: -I\${prefix}/include
EOF
}

recipe_libzip()
{
    configure_cmake -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    cmake --build . -j"$JOBS"
    cmake --install .
}

recipe_ogg()
{
    configure_autotools
    make -j"$JOBS"
    make install
}

recipe_vorbis()
{
    configure_autotools --disable-docs --disable-examples
    make -j"$JOBS"
    make install
}

recipe_flac()
{
    # Static, linked into libsndfile's DLL (libtool makes no DLL of it).
    configure_autotools --disable-cpplibs --disable-programs --disable-examples --disable-doxygen-docs \
        --disable-xmms-plugin --disable-stack-smash-protection --enable-static --disable-shared
    make -j"$JOBS"
    make install
}

recipe_opus()
{
    # Its fortified memcpy needs MinGW's libssp.
    # Static, as FLAC.
    configure_autotools --disable-doc --disable-extra-programs --enable-static --disable-shared LIBS=-lssp
    make -j"$JOBS"
    make install
}

recipe_mpg123()
{
    configure_autotools --with-cpu=x86-64 --disable-components --enable-libmpg123 --with-default-audio=dummy
    make -j"$JOBS"
    make install
}

recipe_lame()
{
    # Its list of exports names a function that 3.100 no longer has.
    sed -i '/^lame_init_old$/d' "$S/include/libmp3lame.sym"
    configure_autotools --disable-frontend --disable-gtktest
    make -j"$JOBS"
    make install
}

recipe_sndfile()
{
    configure_cmake -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=ON \
        -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF \
        -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DCMAKE_C_STANDARD_LIBRARIES=-lssp \
        -DCMAKE_PREFIX_PATH="$(ls -d "$CACHE"/prefix/* | tr '\n' ';')"
    cmake --build . -j"$JOBS"
    cmake --install .
}

recipe_samplerate()
{
    configure_cmake -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
    cmake --build . -j"$JOBS"
    cmake --install .
}

recipe_portaudio()
{
    # Its CMake build takes the WASAPI headers it carries for MinGW (the
    # autotools build does not), but installs nothing on Windows.
    configure_cmake -DPA_USE_WMME=ON -DPA_USE_WASAPI=ON -DPA_USE_WDMKS=OFF -DPA_USE_WDMKS_DEVICE_INFO=OFF \
        -DPA_USE_DS=OFF -DPA_USE_ASIO=OFF -DPA_DLL_LINK_WITH_STATIC_RUNTIME=OFF
    cmake --build . -j"$JOBS" --target portaudio
    mkdir -p "$P/bin" "$P/lib/pkgconfig" "$P/include"
    cp libportaudio.dll "$P/bin/"
    cp libportaudio.dll.a "$P/lib/"
    cp "$S"/include/portaudio.h "$S"/include/pa_win_wmme.h "$S"/include/pa_win_wasapi.h "$P/include/"
    cat >"$P/lib/pkgconfig/portaudio-2.0.pc" <<EOF
prefix=$P
Name: PortAudio
Description: PortAudio for Windows (WMME, WASAPI)
Version: 19.6.0
Libs: -L\${prefix}/lib -lportaudio
Cflags: -I\${prefix}/include
EOF
}

# A small LGPL ffmpeg for the converter: the decoders and demuxers of the
# formats the sound folder takes, the PCM WAV encoder and muxer, the
# resampler, with ffprobe, by which the project's checks tell a sound that
# libsndfile cannot read from one that holds none; and, for the tests that
# make their sounds with it, the sine and silence sources and the MP3,
# Ogg/Vorbis, FLAC and AAC (in M4A) encoders. Linked statically into
# ffmpeg.exe and ffprobe.exe, separate programs beside ours, with LAME and
# Vorbis as DLLs.
recipe_ffmpeg()
{
    library_environment
    "$S/configure" --prefix="$P" --target-os=mingw32 --arch=x86_64 --cross-prefix=$HOST- \
        --cc=$HOST-gcc-posix --cxx=$HOST-g++-posix \
        --enable-static --disable-shared --disable-autodetect --disable-everything \
        --disable-doc --disable-network --disable-debug --disable-ffplay --enable-ffprobe \
        --enable-ffmpeg --enable-swresample \
        --enable-decoder=pcm_s16le,pcm_s16be,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le,pcm_u8,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav,flac,vorbis,opus,mp3,mp3float,mp2,mp2float,aac \
        --enable-demuxer=wav,flac,ogg,mp3,aiff,mov,matroska,w64,pcm_s16le \
        --enable-parser=flac,vorbis,opus,mpegaudio,aac \
        --enable-encoder=pcm_s16le,pcm_u8 --enable-muxer=wav \
        --enable-protocol=file,pipe --enable-filter=aresample,aformat,anull,atrim,volume,pan,amix,aevalsrc,channelmap,sine,anullsrc \
        --enable-indev=lavfi --enable-libmp3lame --enable-encoder=libmp3lame,flac,libvorbis,pcm_s24le,aac \
        --enable-libvorbis --enable-muxer=mp3,ogg,flac,wav,ipod --extra-libs=-lssp
    make -j"$JOBS"
    make install
}


# ---------------------------------------------------------------- the project

project_version()
{
    sed -n 's/^project(Stopcaster VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"
}

configure_project()
{
    cmake -S "$ROOT" -B "$OUT" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DSTCR_WIN64_CACHE="$CACHE" -DCMAKE_PREFIX_PATH="$CACHE/prefix/qtbase" \
        -DSTCR_QT_TRANSLATIONS=/usr/share/qt5/translations \
        -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$OUT/bin" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-run.sh"
}

build_project()
{
    cmake --build "$OUT" -j"$JOBS"
}

# The DLLs and plugins beside the programs, so that they run from bin/ as
# they do from the installed folder.
deploy_runtime()
{
    local qt=$CACHE/prefix/qtbase
    mkdir -p "$OUT/bin/platforms" "$OUT/bin/imageformats" "$OUT/bin/styles" "$OUT/bin/bearer"
    cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$OUT/bin/platforms/"
    cp "$qt"/plugins/imageformats/{qico,qjpeg,qgif}.dll "$OUT/bin/imageformats/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$OUT/bin/styles/"
    cp "$qt/plugins/bearer/qgenericbearer.dll" "$OUT/bin/bearer/"
    cp "$CACHE/prefix/ffmpeg/bin/ffmpeg.exe" "$CACHE/prefix/ffmpeg/bin/ffprobe.exe" "$OUT/bin/"
    # espeak-ng looks for its data beside the program.
    rm -rf "$OUT/bin/espeak-ng-data"
    cp -a "$CACHE/prefix/espeak/share/espeak-ng-data" "$OUT/bin/"
    local search=("$qt/bin")
    for s in "$CACHE"/stamps/*; do search+=("$CACHE/prefix/$(basename "$s")/bin"); done
    # The compiler's runtime DLLs (libstdc++, libgcc) lie beside its libraries.
    search+=("/usr/$HOST/lib" "$(dirname "$("$HOST-g++-posix" -print-file-name=libstdc++-6.dll)")")
    "$ROOT/packaging/windows/collect-dlls.py" "$OUT/bin" "${search[@]}"
}

# The licence texts of what the package holds: each library's Debian
# copyright file, and the full texts of the LGPL and GPL that Qt, ffmpeg and
# espeak-ng name, with the list of the sources used (the offer of their source).
collect_licences()
{
    local dest=$1
    mkdir -p "$dest"
    cp "$ROOT/packaging/windows/licences/README.txt" "$dest/"
    {
        echo "Built from these Debian source packages (apt-get source NAME=VERSION):"
        cat "$CACHE"/stamps/* | awk '{ print "  " $1 " " $2 }'
        echo "  mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-common)"
        echo "  gcc-mingw-w64 $(dpkg-query -W -f='${Version}' gcc-mingw-w64-base)"
        echo "  zlib (libz-mingw-w64) $(dpkg-query -W -f='${Version}' libz-mingw-w64)"
    } >"$dest/SOURCES.txt"
    for s in "$CACHE"/stamps/*; do
        local name package version
        name=$(basename "$s")
        read -r package version _ <"$s"
        local dir=$CACHE/src/$name-${version#*:}
        if [ -f "$dir/debian/copyright" ]; then
            cp "$dir/debian/copyright" "$dest/$name.txt"
        else
            tar -xOf "$CACHE/src/$package/${package}_${version#*:}.debian.tar.xz" debian/copyright >"$dest/$name.txt"
        fi
    done
    cp "$CACHE/src/qtbase-"*/LICENSE.LGPL3 "$dest/LGPL-3.txt"
    cp "$CACHE/src/qtbase-"*/LICENSE.GPL3 "$dest/GPL-3.txt"
    cp "$CACHE/src/ffmpeg-"*/COPYING.LGPLv2.1 "$dest/LGPL-2.1.txt"
    # espeak-ng's own texts: the GPL 3 it is under, and those of the parts it
    # carries (Unicode data, BSD and Apache licensed code).
    local f
    for f in "$CACHE/src/espeak-"*/COPYING*; do
        cp "$f" "$dest/espeak-ng-$(basename "$f" | tr . -).txt"
    done
    cp /usr/share/doc/libz-mingw-w64/copyright "$dest/zlib.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dest/mingw-w64.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dest/gcc-runtime.txt"
}

stage_package()
{
    local stage=$OUT/package/stopcaster
    rm -rf "$OUT/package"
    mkdir -p "$stage"
    cp "$OUT/bin/stopcaster.exe" "$OUT/bin/stopcaster-cli.exe" "$OUT/bin/ffmpeg.exe" "$OUT/bin/ffprobe.exe" "$stage/"
    for d in platforms imageformats styles bearer; do
        mkdir -p "$stage/$d"
        cp "$OUT/bin/$d"/*.dll "$stage/$d/"
    done
    rm -f "$stage/platforms/qoffscreen.dll"
    cp -a "$OUT/bin/espeak-ng-data" "$stage/"
    # The DLLs of these programs and plugins only, not the tests'.
    "$ROOT/packaging/windows/collect-dlls.py" "$stage" "$OUT/bin"
    cp "$OUT/app/stopcaster.ico" "$stage/"
    collect_licences "$stage/licences"
    x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
}

make_zip()
{
    local version=$1 zip=$OUT/stopcaster-$1-win64.zip
    rm -f "$zip"
    (cd "$OUT/package" && rm -rf "stopcaster-$version-win64" && cp -a stopcaster "stopcaster-$version-win64" &&
        zip -qr9 "$zip" "stopcaster-$version-win64" && rm -rf "stopcaster-$version-win64")
}

make_installer()
{
    local version=$1
    "$ROOT/packaging/windows/list-files.py" "$OUT/package/stopcaster" "$OUT/package/files.nsh"
    makensis -V2 -DVERSION="$version" -DSTAGE="$OUT/package/stopcaster" -DFILES="$OUT/package/files.nsh" \
        -DOUTFILE="$OUT/stopcaster-$version-setup.exe" "$ROOT/packaging/windows/stopcaster.nsi"
}

build_project_and_packages()
{
    [ -f "$CACHE/stamps/qtbase" ] || { echo "build-windows: no Windows libraries in $CACHE; run $0 first" >&2; exit 1; }
    local version
    version=$(project_version)
    mkdir -p "$OUT/logs"
    step "project: configure" "$OUT/logs/configure.log" configure_project
    step "project: build" "$OUT/logs/build.log" build_project
    step "project: DLLs and plugins" "$OUT/logs/deploy.log" deploy_runtime
    step "package: folder" "$OUT/logs/stage.log" stage_package
    step "package: zip" "$OUT/logs/zip.log" make_zip "$version"
    step "package: installer" "$OUT/logs/installer.log" make_installer "$version"
    echo "build-windows: $OUT/stopcaster-$version-win64.zip"
    echo "build-windows: $OUT/stopcaster-$version-setup.exe"
}

# ---------------------------------------------------------------- main

main()
{
    local mode=all
    local only=()
    case ${1:-} in
        --libs) mode=libs; shift; only=("$@") ;;
        --project) mode=project ;;
        "") ;;
        *) echo "usage: $0 [--libs [NAME...] | --project]" >&2; exit 2 ;;
    esac
    mkdir -p "$CACHE/logs"
    if [ "$mode" != project ]; then
        step "Debian packages" "$CACHE/logs/packages.log" install_packages
        step "deb-src entries" "$CACHE/logs/sources.log" add_source_entries
        for entry in "${LIBRARIES[@]}"; do
            local name=${entry%%:*}
            if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then
                continue
            fi
            build_library "$name" "${entry#*:}"
        done
    fi
    [ "$mode" = libs ] && return 0
    build_project_and_packages
}

main "$@"

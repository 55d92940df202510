#!/bin/sh
# Installs the build into a throwaway root (DESTDIR) and checks that every file
# is where a Linux desktop looks for it and passes the desktop's own checkers;
# then builds the Debian package and checks that it holds the same files.
#
#   check-install.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/stcr-install.XXXXXX")
trap 'rm -rf "$root"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
need() {
    command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Debian package $2; see scripts/install-deps.sh)" >&2; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need update-mime-database shared-mime-info
need man man-db
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"
share="$usr/share"

# The programs, runnable from where they were installed, without the build tree
# and without a display.
for program in stopcaster stopcaster-cli; do
    [ -x "$usr/bin/$program" ] || fail "$program is not installed in bin"
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$usr/bin/stopcaster" --version 2>&1) \
    || fail "the installed stopcaster --version failed: $out"
[ "$out" = "Stopcaster $version" ] || fail "stopcaster --version says \"$out\""
"$usr/bin/stopcaster-cli" --help >/dev/null 2>&1 || fail "the installed stopcaster-cli --help failed"

# The licence in Debian's machine-readable form, and the changelog, where
# Debian keeps a package's documentation.
doc="$share/doc/stopcaster"
if [ -f "$doc/copyright" ]; then
    head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "the copyright file is not in the machine-readable format"
    grep -q '^License: Expat' "$doc/copyright" || fail "the copyright file names no MIT (Expat) licence"
else
    fail "no copyright file in share/doc/stopcaster"
fi
gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^stopcaster ($version) " \
    || fail "no changelog of version $version in share/doc/stopcaster"

# The desktop entry: valid, starting the installed program with the file, and
# naming the icon and the file type that are installed with it.
entry="$share/applications/stopcaster.desktop"
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects stopcaster.desktop"
    key() { sed -n "s/^$1=//p" "$entry"; }
    [ "$(key Exec)" = "stopcaster %f" ] || fail "Exec is \"$(key Exec)\""
    [ -n "$(key 'Name\[ru\]')" ] || fail "the desktop entry has no Russian name"
    [ -n "$(key 'Comment\[ru\]')" ] || fail "the desktop entry has no Russian comment"
    [ "$(key MimeType)" = "application/x-stopcaster-project;" ] || fail "MimeType is \"$(key MimeType)\""
    [ "$(key Icon)" = "stopcaster" ] || fail "Icon is \"$(key Icon)\""
else
    fail "stopcaster.desktop is not installed in share/applications"
fi

# The icons: a PNG of its own size at every size the desktops look up.
pngSize() {
    # The signature, then the IHDR chunk's width and height.
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = "89504e470d0a1a0a" ] || return 1
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}
for size in 16 22 24 32 48 64 128 256; do
    for icon in apps/stopcaster mimetypes/application-x-stopcaster-project; do
        file="$share/icons/hicolor/${size}x${size}/$icon.png"
        if [ ! -f "$file" ]; then
            fail "no ${size}x${size} icon $icon"
        elif [ "$(pngSize "$file")" != "${size}x${size}" ]; then
            fail "$file is not a ${size}x${size} PNG"
        fi
    done
done

# The file type: the desktop's own database, built from the installed package,
# takes *.stcr for a project and a project for text.
if [ -f "$share/mime/packages/stopcaster.xml" ]; then
    mkdir "$root/mime" && cp -r "$share/mime/packages" "$root/mime/"
    update-mime-database "$root/mime" || fail "update-mime-database rejects the MIME package"
    grep -qx 'application/x-stopcaster-project:\*\.stcr' "$root/mime/globs" \
        || fail "the MIME database does not match *.stcr"
    grep -qx 'application/x-stopcaster-project text/plain' "$root/mime/subclasses" \
        || fail "the project type is not a kind of text/plain"
    grep -qx 'application/x-stopcaster-project:application-x-stopcaster-project' "$root/mime/icons" \
        || fail "the project type does not name its icon"
else
    fail "stopcaster.xml is not installed in share/mime/packages"
fi

# The software centres' description, naming the desktop entry.
metainfo=$(find "$share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
if [ "$(echo "$metainfo" | grep -c .)" -eq 1 ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"
    grep -q '<launchable type="desktop-id">stopcaster.desktop</launchable>' "$metainfo" \
        || fail "the metainfo does not name stopcaster.desktop"
    [ "$(grep -c '<caption>' "$metainfo")" -eq 3 ] || fail "the metainfo does not describe the three screenshots"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no MIT licence"
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" \
        || fail "the metainfo has no release entry of version $version"
    grep -q '<url type="homepage">http' "$metainfo" || fail "the metainfo has no home page"
else
    fail "not exactly one metainfo file in share/metainfo: $metainfo"
fi

# The manual pages, formatted without a warning.
for page in stopcaster stopcaster-cli; do
    file="$share/man/man1/$page.1.gz"
    if [ -f "$file" ]; then
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
    else
        fail "$page.1.gz is not installed in share/man/man1"
    fi
done

# The Debian package: the same files, with dependencies found from the
# programs' shared libraries.
cpack --config "$build/CPackConfig.cmake" -B "$root/package" >"$root/cpack.log" 2>&1 \
    || { cat "$root/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$root/package" -maxdepth 1 -name "stopcaster_${version}_*.deb")
if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }' | sort >"$root/deb.list"
    for file in /usr/bin/stopcaster /usr/bin/stopcaster-cli /usr/share/applications/stopcaster.desktop \
        /usr/share/mime/packages/stopcaster.xml; do
        grep -qx "$file" "$root/deb.list" || fail "the package does not hold $file"
    done
    # Everything installed, and nothing else.
    (cd "$root/dest" && find . ! -type d | sed 's/^\.//' | sort) >"$root/install.list"
    diff "$root/install.list" "$root/deb.list" >&2 || fail "the package and the installation hold different files"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libqt5widgets5 liblua5.1-0 libportaudio2 libsndfile1; do
        echo "$depends" | grep -q "$library" || fail "the package does not depend on $library: $depends"
    done
else
    fail "cpack made no stopcaster_${version}_*.deb"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installation and package checked"

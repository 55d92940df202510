#!/bin/sh
# Runs one Windows program under Wine, in a Wine prefix of its own made from
# the template that scripts/test-windows.sh prepared (STCR_WINE_TEMPLATE),
# so that no run sees the registry settings or files of another. The
# prefix goes when the program ends; its exit status is the program's.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
set -u
template=${STCR_WINE_TEMPLATE:-}
if [ -z "$template" ] || [ ! -f "$template/system.reg" ]; then
    echo "wine-run.sh: no Wine prefix template (STCR_WINE_TEMPLATE); run scripts/test-windows.sh" >&2
    exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/stcr-wine.XXXXXX") || exit 1
# Hard links for the many files that no program writes; the registry and
# the user's folders are copied, being written.
cp -al "$template/." "$prefix/"
for f in system.reg user.reg userdef.reg; do
    rm -f "$prefix/$f"
    cp "$template/$f" "$prefix/$f"
done
rm -rf "$prefix/drive_c/users"
cp -a "$template/drive_c/users" "$prefix/drive_c/users"
export WINEPREFIX=$prefix

program=$1
shift
name=$(basename "$program" .exe)
case $name in
    tst_*)
        # QtTest's log to a pipe is lost under Wine: into a file, shown after.
        wine "$program" -o "$prefix/test-log.txt,txt" "$@"
        status=$?
        cat "$prefix/test-log.txt" 2>/dev/null
        ;;
    *)
        wine "$program" "$@"
        status=$?
        ;;
esac
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
rm -rf "$prefix"
exit "$status"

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

# The test functions that cannot run under Wine (packaging/windows/
# wine-exclusions.txt, with the reason of each): the program runs all its
# other functions, named one by one.
program=$1
shift
exclusions=$(dirname "$0")/../packaging/windows/wine-exclusions.txt
name=$(basename "$program" .exe)
excluded=$(awk -v p="$name" '$1 == p { print $2 }' "$exclusions" 2>/dev/null)
if [ -n "$excluded" ] && [ $# -eq 0 ]; then
    functions=$(wine "$program" -functions | tr -d '\r' | sed -n 's/()$//p' | grep -vxF "$excluded")
    # In QtTest's own form, so that isolate.sh reports the program as
    # skipped in part.
    awk -v p="$name" '$1 == p { f = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print "SKIP   : " p "::" f "() not under Wine: " $0 }' "$exclusions"
    # shellcheck disable=SC2086
    set -- $functions
fi
wine "$program" "$@"
status=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
rm -rf "$prefix"
exit "$status"

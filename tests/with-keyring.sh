#!/bin/sh
# Runs one test program with a credential store of its own: a private D-Bus
# session bus and a gnome-keyring whose login keyring is unlocked with a
# test password. Both end with the program; nothing of the user's is used.
# Meant to run inside isolate.sh, which gives the keyring a private home.
#
#   with-keyring.sh PROGRAM [ARGS...]
set -u
exec dbus-run-session -- sh -c '
    printf "%s" "stcr-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
        echo "with-keyring.sh: gnome-keyring-daemon did not start" >&2
        exit 1
    }
    exec "$@"
' sh "$@"

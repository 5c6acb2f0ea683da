#!/usr/bin/env bash
# The keychain secret store against a real gnome-keyring in a private D-Bus session.
# Exit 77 (skipped) when the session bus or the keyring daemon cannot be had; every step has a
# time limit so a keyring that waits for a prompt cannot hang the test run.
set -u
roundtrip=$1
skip() { echo "keychain integration skipped: $1"; exit 77; }
command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is not installed"
command -v gnome-keyring-daemon >/dev/null 2>&1 || skip "gnome-keyring-daemon is not installed"
command -v timeout >/dev/null 2>&1 || skip "timeout is not installed"
command -v dbus-send >/dev/null 2>&1 || skip "dbus-send is not installed"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A throw-away home: the keyring files of this run never mix with the user's.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

timeout 90 dbus-run-session -- bash -c '
    roundtrip=$1
    if ! echo -n pw | timeout 20 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
        echo "keychain integration skipped: gnome-keyring-daemon did not start"; exit 77
    fi
    # Wait until the secret service answers on the bus.
    for _ in $(seq 1 50); do
        if timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; then
            exec timeout 60 "$roundtrip"
        fi
        sleep 0.1
    done
    echo "keychain integration skipped: the secret service did not appear on the bus"; exit 77
' bash "$roundtrip" 2>&1 | grep -v -e "Failed to set fd limit" -e "XDG_RUNTIME_DIR"
exit "${PIPESTATUS[0]}"

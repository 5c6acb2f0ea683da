#!/usr/bin/env bash
# The README's examples, run as a reader would run them (see readme_examples.py): the programs
# under their own names in PATH, a throw-away home, and the keychain the README describes for a
# machine without a desktop (a private D-Bus session with an unlocked gnome-keyring). Without a
# keyring the examples that need one are left out and said so.
#
# Usage: readme_examples_test.sh README VARNELLO_CLI VARNELLO_DEMO_DATA VARNELLO_DEMO_VENDOR
set -u
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
    readme=$1 cli=$2 demo=$3 vendor=$4
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -p "$home/bin"
    ln -s "$cli" "$home/bin/varnello-cli"
    ln -s "$demo" "$home/bin/varnello-demo-data"
    ln -s "$vendor" "$home/bin/varnello-demo-vendor"
    export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS VARNELLO_HOME BETGATE_BASE_URL BETGATE_CA_FILE BETGATE_LOG_DIR
    if command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1; then
        timeout 900 dbus-run-session -- bash "$0" --inside "$readme" "$home" 2>&1 |
            grep --line-buffered -v -e "Failed to set fd limit" -e "XDG_RUNTIME_DIR"
        exit "${PIPESTATUS[0]}"
    fi
    exec timeout 900 python3 "$here/readme_examples.py" "$readme" "$home/bin" "$home/work" --no-keychain
fi

# ---- inside the private D-Bus session ----
readme=$2 home=$3
keychain=--no-keychain
if echo -n pw | timeout 20 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    for _ in $(seq 1 50); do
        if timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; then
            keychain=""; break
        fi
        sleep 0.1
    done
fi
python3 "$here/readme_examples.py" "$readme" "$home/bin" "$home/work" $keychain

#!/usr/bin/env bash
# The varnello program's command line, headless: version, usage, and the maintenance run "1",
# which shows no window and ends by itself (creating a missing data folder on the way).
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail=0
check() { # description, expected, actual
    if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}

check "version" "varnello Ver.4.1.3" "$(timeout 30 "$program" --version)"
check "version without any display" "varnello Ver.4.1.3" \
    "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 30 "$program" --version 2>/dev/null)"
timeout 30 "$program" --help | grep -q -- "--data-dir DIR" || { echo "FAIL: help names --data-dir"; fail=1; }
timeout 30 "$program" --data-dir 2>/dev/null; check "--data-dir without a folder exits 2" 2 $?

timeout 30 "$program" --data-dir "$dir/new/data" 1; check "maintenance run ends by itself with 0" 0 $?
[ -d "$dir/new/data" ] || { echo "FAIL: the data folder was created"; fail=1; }
mkdir -p "$dir/new/data/link/jv"
timeout 30 "$program" --data-dir "$dir/new/data" 1; check "maintenance run with JV-Link ends with 0" 0 $?
# Started where no display is (a scheduled task, a server), it needs none.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 30 "$program" --data-dir "$dir/new/data" 1 2>"$dir/err"
check "maintenance run without any display ends with 0" 0 $?
# What it has to say goes to standard error: a box would wait for nobody.
mkdir -p "$dir/broken/Varnello.ini"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 30 "$program" --data-dir "$dir/broken" 1 2>"$dir/err"
check "maintenance run with an unreadable settings file ends with 0" 0 $?
grep -q "Varnello.ini を読み込めません" "$dir/err" || { echo "FAIL: the maintenance run says why on stderr: $(cat "$dir/err")"; fail=1; }

# A normal session ended by SIGTERM closes the window the normal way: the settings are saved and
# the end is logged. (NV-Link present, so no question waits for an answer.)
mkdir -p "$dir/session/link/nv"
timeout 30 "$program" --data-dir "$dir/session" &
pid=$!
for _ in $(seq 1 100); do ls "$dir"/session/logs/Log*.txt >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
kill -TERM $pid
wait $pid; check "session ended by SIGTERM exits 0" 0 $?
# (A save writes only what the session changed; nothing else writes the file of a new folder.)
[ -f "$dir/session/Varnello.ini" ] || { echo "FAIL: the settings were saved"; fail=1; }
log=$(iconv -f CP932 -t UTF-8 "$dir"/session/logs/Log*.txt 2>/dev/null)
echo "$log" | grep -q "アプリケーション起動" || { echo "FAIL: the start was logged"; fail=1; }
echo "$log" | grep -q "アプリケーション終了" || { echo "FAIL: the end was logged"; fail=1; }

[ $fail -eq 0 ] && echo "varnello program: all checks passed"
exit $fail

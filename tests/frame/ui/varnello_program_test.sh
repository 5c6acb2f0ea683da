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
timeout 30 "$program" --help | grep -q -- "--data-dir DIR" || { echo "FAIL: help names --data-dir"; fail=1; }
timeout 30 "$program" --data-dir 2>/dev/null; check "--data-dir without a folder exits 2" 2 $?

timeout 30 "$program" --data-dir "$dir/new/data" 1; check "maintenance run ends by itself with 0" 0 $?
[ -d "$dir/new/data" ] || { echo "FAIL: the data folder was created"; fail=1; }
mkdir -p "$dir/new/data/link/jv"
timeout 30 "$program" --data-dir "$dir/new/data" 1; check "maintenance run with JV-Link ends with 0" 0 $?

[ $fail -eq 0 ] && echo "varnello program: all checks passed"
exit $fail

#!/usr/bin/env bash
# varnello-cli vendor and download end to end: the accounts stored in a real gnome-keyring
# (private D-Bus session, throw-away home) through "vendor account" on standard input, the fake
# vendor sites run as a program on a free port, the sites' addresses set in Varnello.ini.
# Argument checks run first without the keyring. Exit 77 (skipped) when the session bus or the
# keyring cannot be had. Every step has a time limit and the fake server is stopped on every way
# out.
#
# Usage: cli_download_test.sh VARNELLO_CLI FAKE_VENDOR_SERVER
set -u

if [ "${1:-}" != --inside ]; then
    skip() { echo "cli download test skipped: $1"; exit 77; }
    for tool in dbus-run-session gnome-keyring-daemon dbus-send timeout mkfifo; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS VARNELLO_HOME http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
    timeout 100 dbus-run-session -- bash "$0" --inside "$@" 2>&1 |
        grep --line-buffered -v -e "Failed to set fd limit" -e "XDG_RUNTIME_DIR"
    exit "${PIPESTATUS[0]}"
fi

shift
cli=$1 server=$2
dir=$HOME/work
data=$dir/data
mkdir -p "$dir" "$data/Data"
fail=0
srv_pid=""
srv_in=""
trap '[ -n "$srv_pid" ] && kill "$srv_pid" 2>/dev/null; wait 2>/dev/null' EXIT

check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi; }
contains() { case $3 in *"$2"*) ;; *) echo "FAIL: $1: [$2] not found in [$3]"; fail=1 ;; esac; }
lacks() { case $3 in *"$2"*) echo "FAIL: $1: [$2] found in [$3]"; fail=1 ;; esac; }

run_cli() { # stdin-text, args...
    local input=$1
    shift
    printf '%s' "$input" | timeout 30 "$cli" --data-dir "$data" "$@" >"$dir/out" 2>"$dir/err"
    code=$?
    out=$(cat "$dir/out")
    err=$(cat "$dir/err")
}

# Product files (CP932; these lines are ASCII): position 0 the computer index, then ABV and HIT.
printf 'NKN,NKNJRA,x,201001,0,11\r\nABV,ABVJRA,x,201001,0,77\r\nHIT,HITJRA,x,201001,0,78\r\n' >"$data/Data/itemjra.dat"
printf 'NKN,NKNNAN,x,201001,0,11\r\nABV,ABVNAN,x,201001,0,77\r\n' >"$data/Data/itemnan.dat"

# -- argument checks (no keyring, no server needed)
run_cli "" download --side jra; check "download needs a kind" 2 $code
run_cli "" download --side jra --kind ABVJRA --past month; check "past needs a period" 2 $code
run_cli "" download --side jra --kind ABVJRA --past month --period 209901; check "period not offered" 2 $code
contains "period message" "is not offered for ABVJRA" "$err"
run_cli "" download --side jra --kind NOPE; check "unknown kind" 2 $code
run_cli "" vendor set --kind MINTIM --vendor 1; check "mining kinds have no vendor" 2 $code
run_cli "" vendor account --vendor 1 abc; check "no account in the arguments" 2 $code
run_cli "" download --side jra --kind NKNJRA
check "computer index exits 1" 1 $code
contains "computer index lines" '"result":-900' "$out"
contains "computer index lines" "「JV-Link」のインストールとサービスの加入が必要です" "$out"

# -- the keyring
if ! echo -n pw | timeout 20 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    echo "cli download test skipped: gnome-keyring-daemon did not start"; exit 77
fi
ready=0
for _ in $(seq 1 50); do
    if timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; then
        ready=1; break
    fi
    sleep 0.1
done
[ $ready -eq 1 ] || { echo "cli download test skipped: the secret service did not appear on the bus"; exit 77; }

fifo=$dir/server.in
srv_out=$dir/server.out
mkfifo "$fifo"
"$server" --lifetime 60 --download bundle-both <"$fifo" >"$srv_out" 2>&1 &
srv_pid=$!
exec {srv_in}>"$fifo"
port=""
for _ in $(seq 1 100); do
    port=$(awk '$1 == "port" { print $2 }' "$srv_out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the fake vendor server did not start"; exit 1; }
base="http://127.0.0.1:$port"
for key in Brantis Milda Product; do run_cli "" config set VendorSites $key "$base"; done

run_cli $'ab\nxxxx\n' vendor account --vendor 1
check "short ID refused" 1 $code
contains "short ID message" "IDの桁数が不正です" "$err"
run_cli $'BR123456\nabc\n' vendor account --vendor 1
contains "short password message" "パスワードの桁数が不正です" "$err"
run_cli $'BR123456  \nBrPw#5678\n' vendor account --vendor 1
check "Brantis account stored" "登録されました" "$out"
run_cli $'svc@varnello.test\nSvc&Pw99\n' vendor account --vendor service
check "service account stored" "登録されました" "$out"
run_cli "" vendor set --kind ABVJRA --vendor 1
check "vendor set exits 0" 0 $code
run_cli "" config get Option GetDataABVJRA
check "vendor stored" 1 "$out"

run_cli "" download --side jra --kind ABVJRA
check "download exits 0" 0 $code
contains "result" '"result":0,"lines":36,"refused":0' "$out"
contains "day files" '"dayFiles":["ABVJRA/2025/0105.DAT","ABVJRA/2025/0106.DAT","ABVJRA/2025/0111.DAT"]' "$out"
contains "memo" "*** ファイル切り分け終了 ***" "$out"
check "day file size" $((12 * 689)) "$(stat -c %s "$data/ABVJRA/2025/0106.DAT")"

# -- two downloads at once, one of each side: each run has its own work folder, so each kind's day
#    files hold its own bundle and nothing else (a shared work file mixed the sides).
run_cli "" vendor set --kind ABVNAN --vendor 1
run_cli "" download --side nar --kind ABVNAN
check "NAR download exits 0" 0 $code
jra_sum=$(cat "$data"/ABVJRA/2025/*.DAT | md5sum)
nar_sum=$(cat "$data"/ABVNAN/2025/*.DAT | md5sum)
[ "$jra_sum" != "$nar_sum" ] || { echo "FAIL: the two sides' day files should differ"; fail=1; }
for round in $(seq 1 12); do
    timeout 30 "$cli" --data-dir "$data" download --side jra --kind ABVJRA >"$dir/jra.out" 2>&1 </dev/null &
    a=$!
    timeout 30 "$cli" --data-dir "$data" download --side nar --kind ABVNAN >"$dir/nar.out" 2>&1 </dev/null &
    b=$!
    wait $a; ca=$?
    wait $b; cb=$?
    check "round $round: both downloads exit 0" "0 0" "$ca $cb"
    check "round $round: JRA day files hold the JRA bundle" "$jra_sum" "$(cat "$data"/ABVJRA/2025/*.DAT | md5sum)"
    check "round $round: NAR day files hold the NAR bundle" "$nar_sum" "$(cat "$data"/ABVNAN/2025/*.DAT | md5sum)"
    [ $fail -eq 0 ] || break
done
check "the work folders are gone" "" "$(ls -A "$data/Temp")"

exec {srv_in}>&-
wait "$srv_pid" 2>/dev/null
srv_pid=""
requests=$(awk '$1 == "request" { print $2 }' "$srv_out")
contains "Brantis authentication" "/members/varnello/download2014.cgi?I=BR123456&p=BrPw%235678&sh=77&bc=101" "$requests"
contains "download with the service account" "/ProviderIndexDownload.do?m=svc%40varnello.test&p=Svc%26Pw99&type=real" "$requests"

# No password is kept in a file or written to a log.
stored=$(cat "$XDG_CONFIG_HOME/Varnello/registry.ini" "$data/Varnello.ini" "$data"/logs/* 2>/dev/null)
lacks "no Brantis password on disk" "BrPw" "$stored"
lacks "no service password on disk" "Svc&Pw" "$stored"
contains "service mail in the settings" "ServiceMail=svc@varnello.test" "$stored"

[ $fail -eq 0 ] && echo "cli download: all checks passed"
exit $fail

#!/usr/bin/env bash
# varnello-cli ipat balance and ipat vote end to end: the IPAT account stored in a real
# gnome-keyring (private D-Bus session, throw-away home) as the account dialog stores it, the fake
# IPAT service run as a program on a free port, the CLI pointed at it through the environment.
# Exit 77 (skipped) when the session bus or the keyring cannot be had. Every step has a time
# limit and the fake service is stopped on every way out, so nothing hangs or lingers.
#
# Usage: cli_ipat_keychain_test.sh VARNELLO_CLI FAKE_IPAT_SERVER STORE_IPAT_ACCOUNT
set -u

if [ "${1:-}" != --inside ]; then
    skip() { echo "cli ipat keychain test skipped: $1"; exit 77; }
    for tool in dbus-run-session gnome-keyring-daemon dbus-send timeout mkfifo openssl; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    # A throw-away home: neither the keyring nor the settings of this run mix with the user's.
    export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS VARNELLO_HOME BETGATE_BASE_URL BETGATE_CA_FILE BETGATE_LOG_DIR
    # The automatic vote goes on without its usual pause.
    export BETGATE_AUTO_CONFIRM_MS=0
    timeout 100 dbus-run-session -- bash "$0" --inside "$@" 2>&1 |
        grep --line-buffered -v -e "Failed to set fd limit" -e "XDG_RUNTIME_DIR"
    exit "${PIPESTATUS[0]}"
fi

# ---- inside the private D-Bus session ----
shift
cli=$1 server=$2 store=$3
if ! echo -n pw | timeout 20 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    echo "cli ipat keychain test skipped: gnome-keyring-daemon did not start"; exit 77
fi
ready=0
for _ in $(seq 1 50); do
    if timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; then
        ready=1; break
    fi
    sleep 0.1
done
[ $ready -eq 1 ] || { echo "cli ipat keychain test skipped: the secret service did not appear on the bus"; exit 77; }

dir=$HOME/work
data=$dir/data
mkdir -p "$dir" "$data"
fail=0
srv_pid=""
srv_in=""
trap '[ -n "$srv_pid" ] && kill "$srv_pid" 2>/dev/null; wait 2>/dev/null' EXIT

check() { # description, expected, actual
    if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}
contains() { # description, needle, haystack
    case $3 in *"$2"*) ;; *) echo "FAIL: $1: [$2] not found in [$3]"; fail=1 ;; esac
}
lacks() { # description, needle, haystack
    case $3 in *"$2"*) echo "FAIL: $1: [$2] found in [$3]"; fail=1 ;; esac
}

# The account the fake service knows (its default codes).
inetid=QZ7XK2WM kanyusha=87654329 ansho=5917 pars=8362
codes=("$inetid" "$kanyusha" "$ansho" "$pars")

# Starts the fake service with the given options: srv_pid, srv_out, port and ca are set. Its
# standard input is a FIFO held open here, so it also ends when this script dies.
server_number=0
start_server() {
    server_number=$((server_number + 1))
    srv_out=$dir/server$server_number.out
    local fifo=$dir/server$server_number.in
    mkfifo "$fifo"
    "$server" --cert-dir "$dir/cert$server_number" --lifetime 60 "$@" <"$fifo" >"$srv_out" 2>&1 &
    srv_pid=$!
    exec {srv_in}>"$fifo"
    port="" ca=""
    for _ in $(seq 1 100); do
        port=$(awk '$1 == "port" { print $2 }' "$srv_out")
        ca=$(awk '$1 == "ca" { print $2 }' "$srv_out")
        [ -n "$port" ] && [ -n "$ca" ] && break
        kill -0 "$srv_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$port" ] || [ -z "$ca" ]; then
        echo "FAIL: the fake IPAT service did not start: $(cat "$srv_out")"
        exit 1
    fi
    export BETGATE_BASE_URL="https://127.0.0.1:$port" BETGATE_CA_FILE="$ca"
}

# Closes the service's input and waits for it to end (TERM after 5 seconds); its output is then
# complete in $srv_out.
stop_server() {
    exec {srv_in}>&-
    for _ in $(seq 1 50); do
        kill -0 "$srv_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$srv_pid" 2>/dev/null
    wait "$srv_pid" 2>/dev/null
    srv_pid=""
}

# The requests the service saw, one "PATH reqid=ID" a line.
requests() { awk '$1 == "request" { $1 = ""; sub(/^ /, ""); print }' "$srv_out"; }

# Runs the CLI on the data folder: stdout to $out, stderr to $err, exit code to $code; everything
# it printed is kept for the check that no code shows.
everything=""
run_cli() { # stdin-text, args...
    local input=$1
    shift
    printf '%s' "$input" | timeout 30 "$cli" --data-dir "$data" "$@" >"$dir/out" 2>"$dir/err"
    code=$?
    out=$(cat "$dir/out")
    err=$(cat "$dir/err")
    everything+="$out$err"
}

# The account, written to the keychain as the IPAT account dialog saves it.
if ! printf '%s\n' "${codes[@]}" | timeout 30 "$store" "メイン 口座"; then
    echo "FAIL: the IPAT account could not be stored in the keychain"
    exit 1
fi
registry=$(cat "$XDG_CONFIG_HOME/Varnello/registry.ini" 2>/dev/null)
for c in "${codes[@]}"; do lacks "registry.ini holds no code" "$c" "$registry"; done

# Three valid bets on today's races (a record names month and day only): 単勝 5 ×2 (200 yen),
# 馬連 1-2 (100 yen), 3連単 formation 1 > 2,3 > 2,3,4 (4 points, 400 yen).
md=$(date +%m%d)
bets=$dir/bets.txt
printf '%s\r\n' \
    0${md}0511010000100000000000000000000000000000000000000000000000000000200 \
    0${md}0511041000000000000000000100000000000000000000000000000000000000100 \
    0${md}0610181000000000000000000110000000000000000111000000000000000000100 >"$bets"

# -- balance: the fake's figures (limit 150 × 100 yen, purchases 4,800, payouts 12,300, 3 left).
start_server
run_cli "" ipat balance
check "balance exit code" 0 "$code"
check "balance output" "result: 0
konyuGendogaku: 15000
konyuKingaku: 4800
haraimodoshiKingaku: 12300
zanKen: 3
zanBet: 0" "$out"
check "balance: nothing on standard error (the keychain held the account)" "" "$err"

# -- automatic vote of three bets: all bought, no question asked.
run_cli "" ipat vote --bets "$bets" --auto
check "auto vote exit code" 0 "$code"
contains "auto vote result" "result: 0" "$out"
contains "auto vote flags" "flags: 000" "$out"
contains "auto vote amount" "konyuKingaku: 700" "$out"
lacks "auto vote asks nothing" "投票しますか" "$out"

# -- a bad bet file is refused before the service is asked anything.
printf '%s\r\n' 0${md}051101000010000000000000000000000000000000000000000000000000000020 >"$dir/short.txt"
run_cli "" ipat vote --bets "$dir/short.txt" --auto
check "bad bet file exit code" 2 "$code"
contains "bad bet file message" "line 1: not a 72-character bet record" "$err"
stop_server
check "requests of balance, vote and the refused file" "/
/pw_080_i.cgi
/2017/pw_890_i.cgi reqid=1001
/2017/pw_892_i.cgi reqid=3001
/
/pw_080_i.cgi
/2017/pw_890_i.cgi reqid=1001
/2017/pw_891_i.cgi reqid=2001
/2017/pw_891_i.cgi reqid=2002" "$(requests)"

# -- the service refuses the second bet: only that one is marked "1".
start_server --refuse 2
run_cli "" ipat vote --bets "$bets" --auto
check "vote with a refused bet exit code" 0 "$code"
contains "vote with a refused bet result" "result: 0" "$out"
contains "vote with a refused bet flags" "flags: 010" "$out"
contains "vote with a refused bet amount" "konyuKingaku: 600" "$out"
stop_server

# -- confirmed on the terminal: "n" votes nothing, "y" votes.
start_server
run_cli $'n\n' ipat vote --bets "$bets"
check "vote answered n exit code" 1 "$code"
contains "vote answered n shows the bets" "1	正常	東京	11	単勝  5	200" "$out"
contains "vote answered n shows the total" "合計金額: 700円" "$out"
contains "vote answered n asks" "この内容で投票しますか？ (y/N): " "$out"
contains "vote answered n flags" "flags: 111" "$out"
stop_server
check "vote answered n: the echo only, no vote posted" "/
/pw_080_i.cgi
/2017/pw_890_i.cgi reqid=1001
/2017/pw_891_i.cgi reqid=2001" "$(requests)"

start_server
run_cli $'y\n' ipat vote --bets "$bets"
check "vote answered y exit code" 0 "$code"
contains "vote answered y flags" "flags: 000" "$out"
stop_server
check "vote answered y: echo then vote" "2" "$(requests | grep -c 'pw_891_i.cgi')"

# -- the library log lies below the data folder and names none of the codes.
logs=$(find "$data/IpatLog" -type f 2>/dev/null | wc -l)
[ "$logs" -gt 0 ] || { echo "FAIL: no library log below $data/IpatLog"; fail=1; }
for c in "${codes[@]}"; do
    if grep -r -q -F -e "$c" "$data/IpatLog" 2>/dev/null; then
        echo "FAIL: the library log holds the code $c"; fail=1
    fi
    lacks "the CLI prints no code" "$c" "$everything"
done

# -- the vote log: every bought bet once, filed under the race date (today), the account shown by
#    its first three characters only. 3 + 2 + 0 + 3 bets were bought.
loglines=$(cat "$data"/TohyoLog/ipat*.log 2>/dev/null | tr -d '\r')
check "vote log lines" 8 "$(printf '%s\n' "$loglines" | grep -c '^BETGATELOG001,')"
contains "vote log: the race date and the masked account" ",$(date +%Y%m%d),05,11,1,0,000010000000000000" "$loglines"
contains "vote log: the masked account and its slot" ",QZ7*****,1" "$loglines"

# -- a saved bet list of the voting screen carries the full race date: a race more than half a
#    year back is filed under its own year. The row left unselected is not voted.
old=$(date -d '-200 days' +%Y%m%d)
printf '%s\r\n' "1,p1,$old,5,11,1,0,0,300,5,0,0,0" "0,p1,$old,5,11,1,0,0,100,6,0,0,0" >"$dir/saved.dat"
start_server
run_cli "" ipat vote --bets "$dir/saved.dat" --auto
check "saved list vote exit code" 0 "$code"
contains "saved list vote amount" "konyuKingaku: 300" "$out"
stop_server
loglines=$(cat "$data"/TohyoLog/ipat*.log 2>/dev/null | tr -d '\r')
check "saved list: one more vote-log line" 9 "$(printf '%s\n' "$loglines" | grep -c '^BETGATELOG001,')"
contains "saved list: filed under the race's own date" ",$old,05,11,1,0,000010000000000000" "$loglines"

# -- accounts: set from standard input with the dialog's checks, listed masked, chosen.
run_cli "AB12CD34,11112222,1234,5678" ipat account set --slot 2 --name 予備
check "account set exit code" 0 "$code"
contains "account set lists the new account masked" "2		予備	AB1*****	********	****	****" "$out"
contains "account set keeps the account in use" "1	使用	メイン 口座	QZ7*****" "$out"
run_cli "AB12CD34,1111222,1234,5678" ipat account set --slot 3
check "account set with a short subscriber number" 1 "$code"
contains "account set: the dialog's message" "加入者番号は8文字でなければなりません" "$err"
run_cli "AB12CD34,11112222,1234" ipat account set --slot 3
check "account set with three codes" 2 "$code"
"$cli" --data-dir "$data" ipat account set --slot 2 AB12CD34,11112222,1234,5678 </dev/null >/dev/null 2>&1
check "codes are never taken from the arguments" 2 $?
run_cli "" ipat account use 4
check "account use of an empty slot" 1 "$code"
run_cli "" ipat account use 2
check "account use exit code" 0 "$code"
contains "account use marks the account" "2	使用	予備	AB1*****" "$out"
run_cli "" ipat account list
contains "account list after use" "1		メイン 口座	QZ7*****" "$out"
start_server
run_cli "" ipat balance
check "balance with the second account: refused by the service" 1 "$code"
stop_server
run_cli "" ipat account use 1
check "account use back" 0 "$code"

# -- no code in any file of the data and configuration folders, nor in anything printed.
for c in "${codes[@]}" AB12CD34 11112222 1234 5678; do
    if grep -r -q -w -F -e "$c" "$data" "$XDG_CONFIG_HOME" 2>/dev/null; then
        echo "FAIL: a file below the data or configuration folder holds the code $c: $(grep -r -l -w -F -e "$c" "$data" "$XDG_CONFIG_HOME")"
        fail=1
    fi
    lacks "the CLI prints no code" "$c" "$everything"
done

[ $fail -eq 0 ] && echo "cli ipat keychain: all checks passed"
exit $fail

#!/usr/bin/env bash
# varnello-cli nar vote and nar balance on the practice account of the NV link folder: the bets
# bought within the balance, the account lowered, the vote log written; without the account the
# component's internal error.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
contains() { case $3 in *"$2"*) ;; *) echo "FAIL: $1: [$2] not found in [$3]"; fail=1 ;; esac; }

data=$dir/data
mkdir -p "$data/link/nv/rakuten"
printf '[Account]\r\nBalance=10000\r\nPurchaseLimit=8000\r\n' > "$data/link/nv/rakuten/account.ini"
mask() { local m=""; for i in $(seq 1 24); do if [ "$i" = "$1" ]; then m+=1; else m+=0; fi; done; printf '%s' "$m"; }
zero=$(mask 0)
# Today 大井(44) 11R (a record names month and day only): 馬連 3-7 1,000 yen, 単勝 5 7,500 yen (past
# the day's limit once the first is bought), 単勝 2 500 yen.
md=$(date +%m%d)
{
    printf '%s\r\n' "0${md}441150$(mask 3)$(mask 7)${zero}0001000"
    printf '%s\r\n' "0${md}441110$(mask 5)${zero}${zero}0007500"
    printf '%s\r\n' "0${md}441110$(mask 2)${zero}${zero}0000500"
} > "$dir/bets.txt"

out=$("$cli" --data-dir "$data" nar vote --bets "$dir/bets.txt" 2>"$dir/err"); code=$?
check "vote exit code" 0 $code
contains "vote says it is practice" "練習用口座（実際の投票は行われません）" "$out"
contains "vote flags" "flags: 010" "$out"
contains "vote amount" "amount: 1500" "$out"
check "vote log lines" 2 "$(cat "$data"/TohyoLog/nar*.log | grep -c '^NARGATELOG001,')"
contains "vote log: 馬連 back in the program's code" ",44,11,4,0,001000000000000000000000100000000000000000000000000000,0,00010," "$(cat "$data"/TohyoLog/nar*.log)"
check "practice votes file" 2 "$(cat "$data"/link/nv/rakuten/votes/*.txt | wc -l)"

out=$("$cli" --data-dir "$data" nar balance); code=$?
check "balance exit code" 0 $code
contains "balance" "zandaka: 8500" "$out"
contains "balance: limit left" "konyuGendogaku: 6500" "$out"

printf '%s\r\n' "0${md}441110$(mask 2)${zero}${zero}000050" > "$dir/short.txt"
"$cli" --data-dir "$data" nar vote --bets "$dir/short.txt" >/dev/null 2>&1
check "an 89-character record is refused" 2 $?

# A record of a race 30 days back has no certain year: refused. The saved bet list format carries
# the full date: a race 200 days back is filed under its own year (the unselected row is not voted).
printf '%s\r\n' "0$(date -d '-30 days' +%m%d)441110$(mask 2)${zero}${zero}0000100" > "$dir/old.txt"
err=$("$cli" --data-dir "$data" nar vote --bets "$dir/old.txt" 2>&1 >/dev/null); code=$?
check "a record 30 days back is refused" 2 $code
contains "old record: why" "is not within 7 days of today" "$err"
old=$(date -d '-200 days' +%Y%m%d)
printf '%s\r\n' "1,p1,$old,44,3,1,0,0,200,6,0,0,0" "0,p1,$old,44,3,1,0,0,100,7,0,0,0" > "$dir/saved.dat"
out=$("$cli" --data-dir "$data" nar vote --bets "$dir/saved.dat" 2>"$dir/err"); code=$?
check "saved list vote exit code" 0 $code
contains "saved list vote amount" "amount: 200" "$out"
check "vote log lines after the saved list" 3 "$(cat "$data"/TohyoLog/nar*.log | grep -c '^NARGATELOG001,')"
contains "saved list: filed under the race's own date" ",$old,44,03,1,0,000001000000000000" "$(cat "$data"/TohyoLog/nar*.log)"
printf '%s\r\n' "1,p1,$old,6,3,1,0,0,200,6,0,0,0" > "$dir/jra.dat"
err=$("$cli" --data-dir "$data" nar vote --bets "$dir/jra.dat" 2>&1 >/dev/null); code=$?
check "a JRA race in a southern-Kanto vote is refused" 2 $code
contains "JRA race: why" "line 1: racecourse 06 is not a southern-Kanto racecourse" "$err"

rm "$data/link/nv/rakuten/account.ini"
out=$("$cli" --data-dir "$data" nar vote --bets "$dir/bets.txt" 2>&1); code=$?
check "vote without the practice account" 1 $code
contains "without the practice account: the component's error" "-401 （UmaConn内部エラー）" "$out"
contains "without the practice account: UmaConn is needed" "地方競馬の投票にはUmaConnが必要です" "$out"
check "nothing more in the vote log" 3 "$(cat "$data"/TohyoLog/nar*.log | grep -c '^NARGATELOG001,')"

[ $fail -eq 0 ] && echo "cli nar: all checks passed"
exit $fail

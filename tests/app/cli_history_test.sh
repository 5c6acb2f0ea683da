#!/usr/bin/env bash
# varnello-cli history: vote logs written by hand are filed, judged against hand-made payout
# records and printed with exact JSON; filters and bad options.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"

# A payout record of 717 characters, "0" everywhere but the race key and the fields put().
rec=
put() { rec="${rec:0:$(($1 - 1))}$2${rec:$(($1 - 1 + ${#2}))}"; }
hr() { # date course race
    rec=$(printf '%0717d' 0)
    put 1 HR2; put 4 "$1"; put 12 "$1"; put 20 "$2"; put 22 0105; put 26 "$3"; put 28 1616
}
mask() { # numbers... -> 18 characters
    local m=000000000000000000 n
    for n in "$@"; do m="${m:0:$((n - 1))}1${m:$n}"; done
    printf '%s' "$m"
}
z18=000000000000000000
mkdir -p "$dir/TohyoLog" "$dir/db/JRA/HR/2026" "$dir/db/NAR/HR/2026"
{
    # 06R11: quinella box 1-2-3 x2 (pays 1-3 870) and a losing win on 5 x10
    printf 'BETGATELOG001,20261211,0000,10:15,00,20261212,06,11,4,2,%s%s%s,0,00002,abc*****,1\r\n' "$(mask 1 2 3)" $z18 $z18
    printf 'BETGATELOG001,20261211,0000,10:16,00,20261212,06,11,1,0,%s%s%s,0,00010,abc*****,1\r\n' "$(mask 5)" $z18 $z18
    # 06R12: wide 4-9, horse 9 scratched: refunded
    printf 'BETGATELOG001,20261211,0000,10:17,00,20261212,06,12,5,0,%s%s%s,0,00001,abc*****,1\r\n' "$(mask 4)" "$(mask 9)" $z18
    # 09R01 on 2026/1/21, date written with a one-digit month: no payouts stored
    printf 'BETGATELOG001,20261212,0000,10:18,00,2026121,09,01,8,0,%s%s%s,0,00001,abc*****,1\r\n' "$(mask 1)" "$(mask 2)" "$(mask 3)"
} >"$dir/TohyoLog/ipat261211101500.log"
printf 'NARGATELOG001,20261212,0000,10:19,00,20261212,44,03,1,0,%s%s%s,0,00005,abc*****,0\r\n' "$(mask 4)" $z18 $z18 \
    >"$dir/TohyoLog/nar261212101900.log"
hr 20261212 06 11; put 103 07000000450; put 246 0103000000870; r1=$rec
hr 20261212 06 12; put 54 1; put 67 1; r2=$rec
printf '%s\r\n%s\r\n' "$r1" "$r2" >"$dir/db/JRA/HR/2026/1212.DAT"
hr 20261212 44 03; put 103 04000000310
printf '%s\r\n' "$rec" >"$dir/db/NAR/HR/2026/1212.DAT"

expected='{"result":0,"races":[{"date":"20261212","course":"06","race":11,"bets":2,"points":4,"amount":1600,"hit":true,"payout":1740,"refund":0,"judged":true},{"date":"20261212","course":"06","race":12,"bets":1,"points":1,"amount":100,"hit":false,"payout":0,"refund":100,"judged":true},{"date":"20261212","course":"44","race":3,"bets":1,"points":1,"amount":500,"hit":true,"payout":1550,"refund":0,"judged":true}],"total":{"races":3,"amount":2200,"refund":100,"netAmount":2100,"payout":3290,"profit":1190,"raceHitRate":"100.0%","returnRate":"154.1%"}}'
check "one day, exact JSON" "$expected" "$("$cli" --data-dir "$dir" history --from 20261212 --to 20261212 --json)"
ls "$dir/TohyoLog" | grep -q '^ipat\|^nar' && { echo "FAIL: vote logs consumed"; fail=1; }
[ -f "$dir/TohyoLog/2026/12/skjra20261212.txt" ] && [ -f "$dir/TohyoLog/2026/01/skjra20260121.txt" ]
check "filed under the race date (a seven-character date gets its month padded)" 0 $?

out=$("$cli" --data-dir "$dir" history --json)
check "whole history: four races, the pending one unjudged" \
    '4 false' "$(printf '%s' "$out" | grep -o '"race":' | grep -c .) $(printf '%s' "$out" | grep -o '"date":"20260121"[^}]*"judged":[a-z]*' | grep -o '[a-z]*$')"
check "area filter" 1 "$("$cli" --data-dir "$dir" history --area nar --json | grep -o '"race":' | grep -c .)"
check "type filter" 2 "$("$cli" --data-dir "$dir" history --type 1 --json | grep -o '"race":' | grep -c .)"
check "course filter" '"races":[]' "$("$cli" --data-dir "$dir" history --course 05 --json | grep -o '"races":\[\]')"
"$cli" --data-dir "$dir" history --from 2026-12-01 >/dev/null 2>&1; check "bad date exits 2" 2 $?
"$cli" --data-dir "$dir" history --area both >/dev/null 2>&1; check "bad area exits 2" 2 $?
"$cli" --data-dir "$dir" history --from 20261213 --to 20261212 >/dev/null 2>&1; check "reversed range exits 2" 2 $?
"$cli" --data-dir "$dir" history --from 20261212 --to 20261212 | grep -q '回収率 154.1%'
check "text totals" 0 $?
# Output that cannot be written (a full disk) is a failure, not a success.
"$cli" --data-dir "$dir" history >/dev/full 2>/dev/null; check "output on a full disk exits 1" 1 $?
exit $fail

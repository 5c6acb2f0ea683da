#!/usr/bin/env bash
# varnello-cli bet, allocate and pattern show through the command line.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
bet() { "$cli" bet "$@" --json; }
allocate() { "$cli" allocate "$@" --json; }
E=000000000000000000

check "trifecta formation" '{"text":"ﾌｫｰﾒｰｼｮﾝ １着：01,02 ２着：01,02,03 ３着：04","points":4,"combinations":[[1,2,4],[1,3,4],[2,1,4],[2,3,4]]}' \
    "$(bet --type 8 --form 1 --sel1 110000000000000000 --sel2 111000000000000000 --sel3 000100000000000000 --omit-type)"
check "exacta single multi" '{"text":"馬単 03>07","points":2,"combinations":[[3,7,0],[7,3,0]]}' \
    "$(bet --type 6 --form 0 --multi --sel1 001000000000000000 --sel2 000000100000000000)"
check "quinella wheel drops the axis" '{"text":"馬連 流し 軸馬：03 相手：01,03,05","points":2,"combinations":[[1,3,0],[3,5,0]]}' \
    "$(bet --type 4 --form 3 --sel1 001000000000000000 --sel2 101010000000000000)"
check "win with length" '{"text":"単勝 03","points":2,"combinations":[[3,0,0],[13,0,0]]}' \
    "$(bet --type 1 --form 0 --sel1 001000000000100000 --length 12)"
check "trifecta box of 18" 4896 "$(bet --type 8 --form 2 --sel1 111111111111111111 | grep -o '"points":[0-9]*' | cut -d: -f2)"
bet --type 8 --form 1 --sel1 0101 >/dev/null 2>&1
check "short selection is a usage error" 2 $?
bet --type 9 --form 0 --sel1 $E >/dev/null 2>&1
check "unknown type is a usage error" 2 $?

check "equal payout" '{"result":0,"message":"","stakes":[600,300,100],"payouts":[1440,1680,3310]}' \
    "$(allocate --total 1000 --odds 2.4,5.6,33.1)"
check "equal payout, unselected and no odds" '{"result":0,"message":"","stakes":[0,500,0],"payouts":[0,2000,null]}' \
    "$(allocate --total 500 --odds 2.4,4.0, --selected 0,1,1)"
check "total short" '{"result":-900,"message":"配分金額不足です","stakes":[],"payouts":[]}' \
    "$(allocate --total 200 --odds 2.4,4.0,5.0)"
check "even stakes" '{"result":0,"message":"","stakes":[200,0],"payouts":[480,0]}' \
    "$(allocate --unit 200 --odds 2.4,3.0 --selected 1,0)"
check "unit price 150" '{"result":-900,"message":"投票単価は100円単位で入力して下さい","stakes":[],"payouts":[]}' \
    "$(allocate --unit 150 --odds 2.4)"
allocate --unit 100 --total 100 --odds 2.4 >/dev/null 2>&1
check "unit and total together is a usage error" 2 $?
# Amounts beyond what the voting screen's fields take are usage errors, never wrapped totals.
while IFS='|' read -r what args; do
    "$cli" allocate $args >/dev/null 2>&1
    check "$what" 2 $?
done <<'CASES'
points beyond 64 bits of total|--unit 100 --odds 2.0 --points 9223372036854775807
points beyond a trifecta box|--unit 100 --odds 2.0 --points 4897
no points|--unit 100 --odds 2.0 --points 0
unit price of 8 digits|--unit 21474836 --odds 2.0
unit price beyond 32 bits|--unit 2147483600 --odds 99999999999999
negative unit price|--unit -100 --odds 2.0
total of 9 digits|--total 100000000 --odds 2.0
odds beyond the tables|--unit 9999900 --odds 1000000.0
negative odds|--total 1000 --odds -2.4,3.0
selected flag other than 0 or 1|--total 1000 --odds 2.4 --selected 2
form code beyond 8|--unit 100 --odds 2.4 --forms 9
CASES
check "largest amounts the fields take" "$(printf '1\t9999900\t48959510400\t9999899000010')" \
    "$("$cli" allocate --unit 9999900 --odds 999999.9 --points 4896)"

# A pattern file of 163 items (no odds items): ASCII texts, one line.
items="2024,01,01,,,,0,05,11,,0,,,0,5,\"a b\",1,1,1600,2000,1,0,NKNJRA"
for i in $(seq 23 105); do items="$items,"; done
items="$items,8,2,0,NKNJRA,1,111000000000000000,$E,$E"
for i in $(seq 114 125); do items="$items,"; done
for i in $(seq 126 159); do items="$items,"; done
items="$items,100,1,85.0"
mkdir -p "$dir/Patterns/grp"
printf '%s\r\n' "$items" > "$dir/Patterns/grp/p.DAT"
shown=$("$cli" --data-dir "$dir" pattern show "$dir/Patterns/grp/p.DAT" --json)
for part in '"name":"grp/p"' '"items":163' '"race_name":"a b"' '"racecourse_code":"05"' '"bet_type_code":8' \
    '"bet_form_code":2' '"rank_marks":["111000000000000000","000000000000000000","000000000000000000"]' \
    '"stake_per_point":"100"' '"return_rate":"85.0"' '"odds_from":""' '"odds_range_flag":false'; do
    case "$shown" in *"$part"*) ;; *) echo "FAIL: pattern show lacks $part: $shown"; fail=1 ;; esac
done
# Without --json the same fields come as plain lines, blank rows left out.
plain=$("$cli" --data-dir "$dir" pattern show "$dir/Patterns/grp/p.DAT")
for line in 'name: grp/p' 'items: 163' 'race_name: a b' 'bet_type_code: 8' 'odds_range_flag: false' \
    'bet_pages[1].rank_marks[1]: 111000000000000000' 'bet_pages[1].index_kind: NKNJRA'; do
    echo "$plain" | grep -qxF -- "$line" || { echo "FAIL: plain pattern show lacks [$line]: $plain"; fail=1; }
done
case $plain in *"{"*) echo "FAIL: plain pattern show prints JSON: $plain"; fail=1 ;; esac
echo "$plain" | grep -q '^condition_pages\[1\]\.rank_rows' && { echo "FAIL: blank rank rows are left out: $plain"; fail=1; }
echo "$plain" | grep -q '^bet_pages\[2\]' && { echo "FAIL: blank bet pages are left out: $plain"; fail=1; }
# The name is the path below the pattern folder however the folders are written.
check "name from relative paths" "name: grp/p" \
    "$(cd "$(dirname "$dir")" && "$cli" --data-dir "$(basename "$dir")" pattern show "$(basename "$dir")/Patterns/grp/p.DAT" | head -1)"
# Only the first line is read: a valid line followed by a terabyte (sparse) is shown at once.
cp "$dir/Patterns/grp/p.DAT" "$dir/Patterns/huge.DAT"
if truncate -s 1T "$dir/Patterns/huge.DAT" 2>/dev/null; then
    shown=$("$cli" --data-dir "$dir" pattern show "$dir/Patterns/huge.DAT" --json)
    check "pattern with a huge tail" 0 $?
    case "$shown" in *'"items":163'*) ;; *) echo "FAIL: pattern with a huge tail: $shown"; fail=1 ;; esac
fi
rm -f "$dir/Patterns/huge.DAT"
printf 'a,b\r\n' > "$dir/Patterns/bad.DAT"
"$cli" --data-dir "$dir" pattern show "$dir/Patterns/bad.DAT" --json >/dev/null 2>&1
check "broken pattern exits 1" 1 $?

[ $fail -eq 0 ] && echo "cli bet/allocate/pattern: all checks passed"
exit $fail

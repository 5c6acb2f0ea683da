#!/usr/bin/env bash
# varnello-cli simulate on a generated folder: the exact JSON keys, rows that add up to the totals
# for every unit, the refused stake, a broken pattern file, usage errors and the ranking of all
# patterns.
set -u
cli=$1
gen=$2
. "$(dirname "$0")/../support/cli_checks.sh"

"$gen" --out "$dir/d" --from 20240106 --to 20240331 --odds-weeks 0 --quiet >/dev/null 2>&1
check "demo data" 0 $?
pattern="$dir/d/Patterns/コンピ1位80以上単勝.DAT"
run() { "$cli" --data-dir "$dir/d" simulate --pattern "$pattern" --from 20240101 --to 20241231 "$@"; }

"$cli" --data-dir "$dir/d" simulate >/dev/null 2>&1
check "no pattern is a usage error" 2 $?
run --unit week >/dev/null 2>&1
check "unknown unit is a usage error" 2 $?
"$cli" --data-dir "$dir/d" simulate --pattern "$pattern" --from 2024 >/dev/null 2>&1
check "short date is a usage error" 2 $?

for unit in total race day month; do
    run --unit "$unit" --json >"$dir/$unit.json"
    check "simulate --unit $unit" 0 $?
done
python3 - "$dir" <<'EOF'
import json, sys
d = sys.argv[1]
keys = ["result", "races", "hitRaces", "points", "hits", "purchase", "payout", "profit", "maxDrawdown",
        "longestLosingStreak", "rows"]
fail = 0
def bad(msg):
    global fail
    print("FAIL:", msg)
    fail = 1
total = json.load(open(f"{d}/total.json"))
if list(total) != keys: bad(f"keys {list(total)}")
if total["rows"] != []: bad("total has rows")
if total["races"] == 0: bad("no race simulated")
if total["profit"] != total["payout"] - total["purchase"]: bad("profit")
rowkeys = {"race": ["date", "course", "race", "points", "hits", "purchase", "payout"],
           "day": ["period", "points", "hits", "purchase", "payout", "races", "hitRaces"],
           "month": ["period", "points", "hits", "purchase", "payout", "races", "hitRaces"]}
for unit, rk in rowkeys.items():
    r = json.load(open(f"{d}/{unit}.json"))
    for k in keys[:-1]:
        if r[k] != total[k]: bad(f"{unit}: {k} {r[k]} != {total[k]}")
    for row in r["rows"]:
        if list(row) != rk: bad(f"{unit} row keys {list(row)}")
    for k in ["points", "hits", "purchase", "payout"]:
        if sum(row[k] for row in r["rows"]) != total[k]: bad(f"{unit}: rows of {k} do not add up")
    if unit == "race" and len(r["rows"]) != total["races"]: bad("one row per counted race")
    if unit == "month" and [row["period"] for row in r["rows"]] != ["202401", "202402", "202403"]:
        bad(f"months {[row['period'] for row in r['rows']]}")
sys.exit(fail)
EOF
check "rows add up to the totals" 0 $?

msg=$(run --stake 150 2>&1 >/dev/null)
check "stake refused" 1 $?
check "stake message" "買い目金額が不正です(100円単位で金額を入力して下さい)" "$msg"

printf '2024,01,01\r\n' >"$dir/broken.DAT"
"$cli" --data-dir "$dir/d" simulate --pattern "$dir/broken.DAT" >/dev/null 2>&1
check "broken pattern file" 1 $?

out=$("$cli" --data-dir "$dir/d" simulate --all-patterns --from 20240101 --to 20241231 --json)
check "all patterns" 0 $?
python3 -c '
import json, sys
r = json.loads(sys.argv[1])
p = r["patterns"]
assert len(p) + len(r["refused"]) == 6, r
assert [x["profit"] for x in p] == sorted((x["profit"] for x in p), reverse=True), p
' "$out"
check "ranking by profit" 0 $?

[ $fail -eq 0 ] && echo "varnello-cli simulate: all checks passed"
exit $fail

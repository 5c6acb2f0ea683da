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
pattern="$dir/d/Patterns/コンピ1位抜けた単勝.DAT"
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
python3 "$(dirname "$0")/check_simulate.py" units "$dir"
check "rows add up to the totals" 0 $?

msg=$(run --stake 150 2>&1 >/dev/null)
check "stake refused" 1 $?
check "stake message" "買い目金額が不正です(100円単位で金額を入力して下さい)" "$msg"

printf '2024,01,01\r\n' >"$dir/broken.DAT"
"$cli" --data-dir "$dir/d" simulate --pattern "$dir/broken.DAT" >/dev/null 2>&1
check "broken pattern file" 1 $?

out=$("$cli" --data-dir "$dir/d" simulate --all-patterns --from 20240101 --to 20241231 --json)
check "all patterns" 0 $?
python3 "$(dirname "$0")/check_simulate.py" ranking "$out"
check "ranking by profit" 0 $?

"$cli" --data-dir "$dir/d" search --side jra >/dev/null 2>&1
check "search without a kind is a usage error" 2 $?
msg=$("$cli" --data-dir "$dir/d" search --side jra --kind NKN --year1 2024 --month1 03 --day1 01 --chkdate \
    --year2 2024 --month2 03 --day2 01 2>&1 >/dev/null)
check "search range refused" 1 $?
check "search range message" "不正な日付範囲指定です。" "$msg"
out=$("$cli" --data-dir "$dir/d" search --side both --kind NKN --year1 2024 --month1 02 --rank-1 1 --sisu1-1 80 --json)
check "search" 0 $?
python3 "$(dirname "$0")/check_simulate.py" search "$out"
check "search output" 0 $?

# Rule discovery: usage errors, a space file, the exact keys, and rules saved as pattern files.
disc() { "$cli" --data-dir "$dir/d" discover --side jra --kind NKNJRA "$@"; }
disc --train 20240106-20240229 >/dev/null 2>&1
check "discover without a validation period is a usage error" 2 $?
disc --train 20240229-20240106 --validate 20240301-20240331 >/dev/null 2>&1
check "discover with a reversed period is a usage error" 2 $?
disc --train 20240106-20240315 --validate 20240301-20240331 >/dev/null 2>&1
check "discover validating inside the training is a usage error" 2 $?
echo '{"betType":[1]}' >"$dir/space-bad.json"
disc --train 20240106-20240229 --validate 20240301-20240331 --space "$dir/space-bad.json" >/dev/null 2>&1
check "discover with a bad space file" 1 $?
echo '{"betTypes":[1,2],"maxRank":3,"maxSetSize":1,"minRaces":20,"resamples":200}' >"$dir/space.json"
out=$(disc --train 20240106-20240229 --validate 20240301-20240331 --folds 2 --top 3 --space "$dir/space.json" \
    --save-dir "$dir/found" --json 2>/dev/null)
check "discover" 0 $?
python3 "$(dirname "$0")/check_simulate.py" discover "$out"
check "discover report" 0 $?
"$cli" --data-dir "$dir/d" simulate --pattern "$dir/found/rule01-01.DAT" --from 20240301 --to 20240331 >/dev/null 2>&1
check "a discovered rule simulates as a pattern" 0 $?
out=$(disc --train 20240106-20240229 --validate 20240301-20240331 --space "$dir/space.json" 2>/dev/null)
check "discover text" 0 $?
case "$out" in *"控除率"*) check "discover says whether a rule beats the takeout" 0 0 ;;
*) check "discover says whether a rule beats the takeout" 0 1 ;; esac

[ $fail -eq 0 ] && echo "varnello-cli simulate, search and discover: all checks passed"
exit $fail

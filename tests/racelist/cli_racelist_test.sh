#!/usr/bin/env bash
# varnello-cli days and racelist on a generated demo folder, and the race list screen against
# "racelist --json" on the latest JRA and southern-Kanto days (opened from the race-day selection).
set -u
cli=$1
demo=$2
gridcheck=$3
. "$(dirname "$0")/../support/cli_checks.sh"
data="$dir/data"
"$demo" --out "$data" --from 20231201 --to 20240310 --today 20240309 --odds-weeks 2 --quiet >/dev/null
check "demo data written" 0 $?

for side in jra nar; do
    kind=NKNJRA; [ $side = nar ] && kind=NKNNAN
    days=$("$cli" --data-dir "$data" days --side $side --kind $kind --json)
    check "$side days listed" 20 "$(echo "$days" | grep -o '"date":"[0-9]*"' | wc -l)"
    latest=$(echo "$days" | grep -o '"date":"[0-9]*"' | head -1 | cut -d'"' -f4)
    [ -n "$latest" ] || { echo "FAIL: no $side day"; fail=1; continue; }
    "$cli" --data-dir "$data" racelist --side $side --date "$latest" --kind $kind --json >"$dir/$side.json"
    check "$side racelist exit" 0 $?
    check "$side result" 1 "$(grep -c '^{"result":0,"side":"'$side'","date":"'$latest'","kind":"'$kind'"' "$dir/$side.json")"
    races=$(grep -o '"race":[0-9]*' "$dir/$side.json" | wc -l)
    [ "$races" -ge 8 ] || { echo "FAIL: $side: only $races races"; fail=1; }
    QT_QPA_PLATFORM=offscreen "$gridcheck" "$data" $side "$latest" "$dir/$side.json"
    check "$side grid agrees with racelist --json" 0 $?
done

# A day with results: the JRA day before the latest one has payouts, hits and a CSV of one line per race.
day=$("$cli" --data-dir "$data" days --side jra --kind NKNJRA --json | grep -o '"date":"[0-9]*"' | sed -n 2p | cut -d'"' -f4)
out=$("$cli" --data-dir "$data" racelist --side jra --date "$day" --kind NKNJRA --json)
echo "$out" | grep -q '"payoutText":"単 [0-9]*円' || { echo "FAIL: no payout summary on $day"; fail=1; }
"$cli" --data-dir "$data" racelist --side jra --date "$day" --kind NKNJRA --csv "$dir/day.csv"
check "csv exit" 0 $?
check "csv lines" $(( $(echo "$out" | grep -o '"race":[0-9]*' | wc -l) + 1 )) "$(wc -l <"$dir/day.csv")"
"$cli" --data-dir "$data" racelist --side jra --date "$day" --report >/dev/null
check "report exit" 0 $?
[ -s "$data/Data/Tekichu.txt" ] || { echo "FAIL: no Tekichu.txt"; fail=1; }

"$cli" --data-dir "$data" racelist --side jra --date 19990101 --kind NKNJRA --json >"$dir/none.json" 2>/dev/null
check "missing day exit" 1 $?
check "missing day json" '{"result":-902,"side":"jra","date":"19990101","kind":"NKNJRA","oddsStored":false,"races":[]}' \
    "$(cat "$dir/none.json")"
"$cli" --data-dir "$data" racelist --side xx --date 20240309 >/dev/null 2>&1
check "bad side is a usage error" 2 $?
"$cli" --data-dir "$data" days --side jra --kind NOPE >/dev/null 2>&1
check "unknown kind is a usage error" 2 $?
exit $fail

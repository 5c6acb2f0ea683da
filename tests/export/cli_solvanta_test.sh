#!/usr/bin/env bash
# varnello-cli solvanta on a small AB index folder.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
# An index record of two runners: horse 2 index 55, horse 1 index 48 (win rates 64.0 % and 36.0 %).
record() { # yyyymmdd course race
    local r
    r=$(printf '%s%s%02d1530021160011%20s0%s' "$1" "$2" "$3" "" "0205500" "0104800")
    r+=$(printf '0%.0s' $(seq 1 $((687 - ${#r}))))
    printf '%s\r\n' "$r"
}
mkdir -p "$dir/data/ABVJRA/2015" "$dir/data/ABVNAN/2015"
{ record 20150301 05 1; record 20150301 05 2; } > "$dir/data/ABVJRA/2015/0301.DAT"
record 20150302 44 1 > "$dir/data/ABVNAN/2015/0302.DAT"
solv() { "$cli" --data-dir "$dir/data" solvanta "$@"; }

solv --from 20150301 --to 20150331 --json >/dev/null 2>&1
check "no Solvanta folder exits 1" 1 $?
"$cli" --data-dir "$dir/data" config set CustomSetting SolvantaDir "$dir/solv" >/dev/null
out=$(solv --from 20150301 --to 20150331 --json 2>"$dir/memo")
check "both sides" "{\"result\":0,\"records\":3,\"skippedRecords\":0,\"files\":[{\"path\":\"$dir/solv/db/JRA/ABV/2015/0301.DAT\",\"records\":2},{\"path\":\"$dir/solv/db/NAR/ABV/2015/0302.DAT\",\"records\":1}]}" "$out"
check "memo on standard error" "AB値（中央）20150301" "$(sed -n 2p "$dir/memo")"
line=$(head -1 "$dir/solv/db/JRA/ABV/2015/0301.DAT" | tr -d '\r')
check "record length" 960 "${#line}"
check "expected odds" "O18" "${line:0:3}"
check "entries" "0100220002001300" "${line:43:16}"
solv --from 20150301 --to 20150331 --json >/dev/null 2>&1
check "export again keeps one line per race" 2 "$(wc -l < "$dir/solv/db/JRA/ABV/2015/0301.DAT")"
check "NAR only" "records 1" "$(solv --from 20150301 --to 20150331 --nar 2>/dev/null | tail -1)"
solv --from 20150301 >/dev/null 2>&1
check "missing --to" 2 $?
solv --from 20150331 --to 20150301 >/dev/null 2>&1
check "reversed range" 2 $?
solv --from 20150230 --to 20150301 >/dev/null 2>&1
check "impossible date" 2 $?

[ $fail -eq 0 ] && echo "cli solvanta: all checks passed"
exit $fail

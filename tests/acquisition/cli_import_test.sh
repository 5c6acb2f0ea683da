#!/usr/bin/env bash
# varnello-cli import, fetch-odds and link clear-cache on a generated folder: the setup import
# rebuilds the tables the generator wrote for the link days, byte for byte; a differential run
# with nothing new says so; the JSON answers carry their keys; bad arguments exit with 2.
set -u
cli=$1
gen=$2
. "$(dirname "$0")/../support/cli_checks.sh"

"$gen" --out "$dir/gen" --from 20240501 --to 20240512 --today 20240511 --odds-weeks 1 --quiet >/dev/null
check "demo folder" 0 $?
cp -r "$dir/gen" "$dir/d"
rm -rf "$dir/d/db/JRA" "$dir/d/db/NAR"

json=$("$cli" --data-dir "$dir/d" import --side jra --mode setup --from-year 2024 --from-month 5 --json 2>"$dir/err")
check "setup import jra" 0 $?
python3 "$(dirname "$0")/check_import_json.py" "$json" || fail=1
grep -q "全件DBに反映されました" "$dir/err"
check "memo lines on standard error" 0 $?
"$cli" --data-dir "$dir/d" import --side nar --mode setup --from-year 2024 --from-month 5 >/dev/null 2>&1
check "setup import nar" 0 $?
# Every table the import wrote is the generator's.
(cd "$dir/d/db" && find JRA NAR -name '*.DAT') | sort > "$dir/written"
check "tables written" 1 $([ -s "$dir/written" ] && echo 1 || echo 0)
while read -r f; do
    cmp -s "$dir/gen/db/$f" "$dir/d/db/$f" || { echo "FAIL: $f differs from the generator's"; fail=1; }
done < "$dir/written"
# ...and every odds table of the generator (link days only) was written.
(cd "$dir/gen/db" && find JRA NAR -path '*/O*' -name '*.DAT') | sort > "$dir/odds"
check "odds tables rebuilt" "" "$(comm -23 "$dir/odds" "$dir/written")"

out=$("$cli" --data-dir "$dir/d" import --side jra --json 2>/dev/null)
check "nothing new exits 0" 0 $?
case "$out" in *'"result":-1'*'新規データはありません'*'速報系データのインポート開始'*) ;; *) echo "FAIL: diff run: $out"; fail=1 ;; esac

# The real-time odds of a race run bring its intermediate, final and confirmed odds in turn: the
# confirmed odds the import stored stay, and the table is still the generator's.
rt=$(cd "$dir/d/link/jv/realtime/0B30" && ls 20240511*.txt | head -n 1)
out=$("$cli" --data-dir "$dir/d" fetch-odds --side jra --date 20240511 --course "${rt:8:2}" --race "${rt:10:2}" --json 2>/dev/null)
check "fetch-odds of a race run" 0 $?
case "$out" in *'"result":0'*) ;; *) echo "FAIL: fetch-odds: $out"; fail=1 ;; esac
cmp -s "$dir/gen/db/JRA/O1/2024/0511.DAT" "$dir/d/db/JRA/O1/2024/0511.DAT"
check "confirmed odds kept" 0 $?

out=$("$cli" --data-dir "$dir/d" fetch-odds --side jra --date 20240512 --course 99 --race 1 --json 2>/dev/null)
check "fetch-odds of a race without data" '{"result":-1,"key":"202405129901","log":[]}' "$out"
"$cli" --data-dir "$dir/d" link clear-cache jra >/dev/null
check "clear-cache" 0 $?
check "cache empty" "" "$(ls "$dir/d/link/jv/save/data")"

"$cli" --data-dir "$dir/d" import --side both >/dev/null 2>&1
check "bad side" 2 $?
"$cli" --data-dir "$dir/d" import --side jra --mode individual --from 2024 >/dev/null 2>&1
check "short from-time" 2 $?
"$cli" --data-dir "$dir/d" import --side nar --mode setup --from-year 2009 --from-month 1 >/dev/null 2>&1
check "setup year before 2010" 2 $?
"$cli" --data-dir "$dir/d" link clear-cache >/dev/null 2>&1
check "clear-cache without side" 2 $?
rm -rf "$dir/d/link/jv"
"$cli" --data-dir "$dir/d" import --side jra --mode setup --from-year 2024 --from-month 5 >/dev/null 2>&1
check "missing link folder fails" 1 $?
exit $fail

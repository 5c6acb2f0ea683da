#!/usr/bin/env bash
# varnello-cli download of the kinds built from link data, on a generated folder whose link data
# runs up to tomorrow: MINTIM and MINOPP rebuilt from the first month of the link data agree with
# the NKNJRA lines of the same races (card, refunds, payouts, finishing positions) and carry index
# values 40-90 falling by rank; a second run changes no byte; bad arguments exit with 2.
set -u
cli=$1
gen=$2
here=$(dirname "$0")
. "$here/../support/cli_checks.sh"

# The command reads the real clock: the folder is generated around today.
today=$(date +%Y%m%d)
"$gen" --out "$dir/d" --from "$(date -d "$today -40 days" +%Y%m%d)" --to "$(date -d "$today +1 day" +%Y%m%d)" \
    --today "$today" --odds-weeks 2 --sides jra --quiet >/dev/null
check "demo folder" 0 $?
rm -rf "$dir/d/MINTIM" "$dir/d/MINOPP"
first=$(ls "$dir/d/link/jv/stored/MING" | sed -n 's/^[0-9]\{14\}_DM\([0-9]\{6\}\).*/\1/p' | sort | head -1)
check "first month of the link data found" 1 $([ -n "$first" ] && echo 1 || echo 0)

json=$("$cli" --data-dir "$dir/d" download --side jra --kind MINTIM --from-month "$first" 2>"$dir/err")
check "first run" 0 $?
files=$(python3 -c 'import json,sys; d=json.loads(sys.argv[1]); assert d["result"]==0 and d["records"]>0, d; print(" ".join(d["dayFiles"]))' "$json")
check "result and records" 0 $?
case "$files" in *MINOPP/*MINTIM/*) ;; *) echo "FAIL: day files: $files"; fail=1 ;; esac
# Every day file of the two kinds is one the run reported.
(cd "$dir/d" && find MINTIM MINOPP -name '*.DAT' | sort) > "$dir/found"
check "reported day files" "$(cat "$dir/found")" "$(echo $files | tr ' ' '\n' | sort)"
python3 "$here/check_mining_days.py" "$dir/d" $files || fail=1
case "$json" in *'"log":['*'通常データ取得開始'*'速報データ取得終了'*) ;; *) echo "FAIL: log: $json"; fail=1 ;; esac

cp -r "$dir/d/MINTIM" "$dir/d/MINOPP" "$dir/"
json=$("$cli" --data-dir "$dir/d" download --side jra --kind MINOPP --from-month "$first" --json 2>/dev/null)
check "second run (--json taken, as by every command)" 0 $?
case "$json" in '{"result":0,"records":'*',"dayFiles":[],"log":['*) ;; *) echo "FAIL: second run: $json"; fail=1 ;; esac
diff -r "$dir/MINTIM" "$dir/d/MINTIM" >/dev/null && diff -r "$dir/MINOPP" "$dir/d/MINOPP" >/dev/null
check "second run changes nothing" 0 $?

"$cli" --data-dir "$dir/d" download --side jra --kind MINTIM --from-month 200108 >/dev/null 2>"$dir/err"
check "month before the first month" 2 $?
grep -q "取得開始年月は2001年09月以降を指定してください。" "$dir/err"
check "first-month message" 0 $?
"$cli" --data-dir "$dir/d" download --side jra --kind MINTIM --from-month 202613 >/dev/null 2>&1
check "month 13" 2 $?
"$cli" --data-dir "$dir/d" download --side jra --kind MINTIM --past month --period 202401 >/dev/null 2>&1
check "vendor period for a link kind" 2 $?
"$cli" --data-dir "$dir/d" download --side jra --kind ABVJRA --from-month 202401 >/dev/null 2>&1
check "start month for a vendor kind" 2 $?
exit $fail

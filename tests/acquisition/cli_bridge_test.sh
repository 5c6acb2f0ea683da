#!/usr/bin/env bash
# Every link command of varnello-cli run twice on copies of one generated folder: once through the
# folder-backed links, once through varnello-link-bridge serving the same folders. The answers and
# every file written (tables, day files, the stored time stamps, the component's save folder) are
# the same bytes. link test answers through the bridge, and fails for a command that is no bridge.
set -u
cli=$1
gen=$2
bridge=$3
. "$(dirname "$0")/../support/cli_checks.sh"

today=$(date +%Y%m%d)
"$gen" --out "$dir/g" --from "$(date -d "$today -30 days" +%Y%m%d)" --to "$(date -d "$today +1 day" +%Y%m%d)" \
    --today "$today" --odds-weeks 1 --quiet >/dev/null
check "demo folder" 0 $?
rm -rf "$dir/g/db/JRA" "$dir/g/db/NAR" "$dir/g/MINTIM" "$dir/g/MINOPP"
cp -r "$dir/g" "$dir/folder"
cp -r "$dir/g" "$dir/bridged"
"$cli" --data-dir "$dir/bridged" config set Link JVBridge "'$bridge' --jv --folder '$dir/bridged/link/jv'" &&
    "$cli" --data-dir "$dir/bridged" config set Link NVBridge "'$bridge' --nv --folder '$dir/bridged/link/nv'"
check "bridge settings" 0 $?
month=$(date -d "$today -30 days" +%Y%m)
jrace=$(ls "$dir/g/link/jv/realtime/0B30" | head -1)
nrace=$(ls "$dir/g/link/nv/realtime/0B30" 2>/dev/null | head -1)
check "a race with real-time odds" 1 $([ -n "$jrace" ] && echo 1 || echo 0)

# run NAME ARGS...: the command in both folders; answers compared with the folder names masked.
run() {
    local name=$1
    shift
    for d in folder bridged; do
        "$cli" --data-dir "$dir/$d" "$@" >"$dir/$d.out" 2>"$dir/$d.err"
        echo $? >"$dir/$d.rc"
        sed -i "s#$dir/$d#DATA#g" "$dir/$d.out" "$dir/$d.err"
    done
    check "$name: exit code" "$(cat "$dir/folder.rc")" "$(cat "$dir/bridged.rc")"
    check "$name: answer" "$(cat "$dir/folder.out")" "$(cat "$dir/bridged.out")"
    check "$name: log lines" "$(cat "$dir/folder.err")" "$(cat "$dir/bridged.err")"
}
run "setup import jra" import --side jra --mode setup --from-year "${month:0:4}" --from-month "${month:4:2}" --json
check "setup import result" 0 "$(cat "$dir/folder.rc")"
run "setup import nar" import --side nar --mode setup --from-year "${month:0:4}" --from-month "${month:4:2}" --json
run "differential import jra" import --side jra --json
run "differential import nar" import --side nar --json
run "MINTIM" download --side jra --kind MINTIM --from-month "$month"
check "MINTIM result" 0 "$(cat "$dir/folder.rc")"
run "MINOPP" download --side jra --kind MINOPP
run "NKNJRA" download --side jra --kind NKNJRA
run "NKNNAN" download --side nar --kind NKNNAN
run "fetch-odds jra" fetch-odds --side jra --date "${jrace:0:8}" --course "${jrace:8:2}" --race "${jrace:10:2}" --json
case "$(cat "$dir/folder.out")" in '{"result":0,'*) ;; *) echo "FAIL: fetch-odds: $(cat "$dir/folder.out")"; fail=1 ;; esac
if [ -n "$nrace" ]; then
    run "fetch-odds nar" fetch-odds --side nar --date "${nrace:0:8}" --course "${nrace:8:2}" --race "${nrace:10:2}" --json
fi
# The save folders hold the downloaded files before the clean-up.
diff -r "$dir/folder/link" "$dir/bridged/link" >/dev/null
check "save folders" 0 $?
run "clear-cache jra" link clear-cache jra --json
run "clear-cache nar" link clear-cache nar --json
check "cache emptied" "" "$(find "$dir/bridged/link/jv/save/data" "$dir/bridged/link/nv/save/data" -mindepth 1)"

# Every file but the logs and the bridge settings is the same.
for d in folder bridged; do
    tr -d '\r' <"$dir/$d/Varnello.ini" | grep -v -e 'Bridge=' -e '^\[Link\]$' -e '^$' >"$dir/$d.ini"
done
diff "$dir/folder.ini" "$dir/bridged.ini"
check "Varnello.ini (time stamps)" 0 $?
diff -r -q -x logs -x Varnello.ini "$dir/folder" "$dir/bridged"
check "every file" 0 $?
(cd "$dir/bridged" && find db MINTIM MINOPP -name '*.DAT' | wc -l | grep -qv '^0$')
check "files were written" 0 $?

version=$(cat "$dir/g/link/jv/version.txt" 2>/dev/null | tr -d '\r\n ')
out=$("$cli" --data-dir "$dir/bridged" link test jra --json)
check "link test exit" 0 $?
check "link test" "{\"result\":0,\"component\":\"JV-Link\",\"protocol\":1,\"version\":\"${version:-0490}\",\"log\":\"$dir/bridged/logs/link-bridge-jv.log\"}" "$out"
"$cli" --data-dir "$dir/bridged" config set Link NVBridge "'$bridge' --nv" >/dev/null
out=$("$cli" --data-dir "$dir/bridged" link test nar --json 2>"$dir/err")
check "link test of a bridge without a component exits 1" 1 $?
case "$out" in '{"result":-401,"component":"NV-Link","protocol":0,"version":"","log":"'*) ;; *) echo "FAIL: failed link test: $out"; fail=1 ;; esac
grep -q "コンポーネントを開けません" "$dir/err"
check "failed link test says why" 0 $?
"$cli" --data-dir "$dir/bridged" config set Link NVBridge "/nonexistent/bridge --nv" >/dev/null
"$cli" --data-dir "$dir/bridged" link test nar --json >/dev/null 2>"$dir/err"
check "link test of a missing program exits 1" 1 $?
grep -q "起動できません" "$dir/err"
check "missing program named" 0 $?
exit $fail

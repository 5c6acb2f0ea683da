#!/usr/bin/env bash
# varnello-cli kinds and odds on a small data folder written by make_race_fixture.
set -u
cli=$1
fixture=$2
. "$(dirname "$0")/../support/cli_checks.sh"
"$fixture" "$dir" || { echo "FAIL: fixture"; exit 1; }
odds() { "$cli" --data-dir "$dir" odds "$@" --json; }

check "quinella" '{"found":true,"odds":30.7,"key":"07-03"}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 7,3)"
check "exacta" '{"found":true,"odds":130.7,"key":"03>07"}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 6 --horses 3,7)"
check "trifecta without votes" '{"found":true,"odds":999999.9,"key":"01>02>03"}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 8 --horses 1,2,3)"
check "trio" '{"found":true,"odds":1021.3,"key":"13-01-02"}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 7 --horses 13,1,2)"
check "win" '{"found":true,"odds":7.5,"key":"05"}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 1 --horses 5)"
check "unsold win pool" '{"found":false,"odds":0.0,"key":"05"}' "$(odds --side nar --date 20240309 --course 44 --race 1 --type 1 --horses 5)"
check "place of the same race" '{"found":true,"odds":2.0,"key":"05"}' "$(odds --side nar --date 20240309 --course 44 --race 1 --type 2 --horses 5)"
check "no such race" '{"found":false,"odds":0.0,"key":"01-02"}' "$(odds --side jra --date 20240309 --course 05 --race 12 --type 4 --horses 1,2)"
odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 3,3 >/dev/null 2>&1
check "same horse twice is a usage error" 2 $?
odds --side jra --date 20241309 --course 05 --race 11 --type 1 --horses 3 >/dev/null 2>&1
check "bad date is a usage error" 2 $?
check "text output" "07-03 30.7" "$("$cli" --data-dir "$dir" odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 7,3)"

kinds=$("$cli" --data-dir "$dir" kinds --side jra --json)
check "kinds" '{"side":"jra","productFileFound":true,"jvLinkAvailable":false,"selected":0,"kinds":[{"position":0,"code":"NKNJRA","caption":"日刊コンピ指数","folder":"NKNJRA","firstMonth":"201604","column4":"0","productCode":""},{"position":1,"code":"ABVJRA","caption":"AB値","folder":"ABVJRA","firstMonth":"201001","column4":"1","productCode":"77"}]}' "$kinds"
mkdir -p "$dir/link/jv"
check "mining kinds with JV-Link" 4 "$("$cli" --data-dir "$dir" kinds --side jra | wc -l)"
rm "$dir/Data/itemnan.dat"
"$cli" --data-dir "$dir" kinds --side nar --json >/dev/null 2>&1
check "missing product file exits 1" 1 $?

[ $fail -eq 0 ] && echo "cli kinds/odds: all checks passed"
exit $fail

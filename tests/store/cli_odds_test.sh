#!/usr/bin/env bash
# varnello-cli kinds and odds on a small data folder written by make_race_fixture.
set -u
cli=$1
fixture=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() { # description, expected, actual
    if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}
"$fixture" "$dir" || { echo "FAIL: fixture"; exit 1; }
odds() { "$cli" --data-dir "$dir" odds "$@" --json; }

check "quinella" '{"found":true,"key":"07-03","odds":30.7}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 7,3)"
check "exacta" '{"found":true,"key":"03>07","odds":130.7}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 6 --horses 3,7)"
check "trifecta without votes" '{"found":true,"key":"01>02>03","odds":999999.9}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 8 --horses 1,2,3)"
check "trio" '{"found":true,"key":"13-01-02","odds":1021.3}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 7 --horses 13,1,2)"
check "win" '{"found":true,"key":"05","odds":7.5}' "$(odds --side jra --date 20240309 --course 05 --race 11 --type 1 --horses 5)"
check "unsold win pool" '{"found":false,"key":"05","odds":0.0}' "$(odds --side nar --date 20240309 --course 44 --race 1 --type 1 --horses 5)"
check "place of the same race" '{"found":true,"key":"05","odds":2.0}' "$(odds --side nar --date 20240309 --course 44 --race 1 --type 2 --horses 5)"
check "no such race" '{"found":false,"key":"01-02","odds":0.0}' "$(odds --side jra --date 20240309 --course 05 --race 12 --type 4 --horses 1,2)"
odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 3,3 >/dev/null 2>&1
check "same horse twice is a usage error" 2 $?
odds --side jra --date 20241309 --course 05 --race 11 --type 1 --horses 3 >/dev/null 2>&1
check "bad date is a usage error" 2 $?
check "text output" "07-03 30.7" "$("$cli" --data-dir "$dir" odds --side jra --date 20240309 --course 05 --race 11 --type 4 --horses 7,3)"

kinds=$("$cli" --data-dir "$dir" kinds --side jra --json)
check "kinds" '{"jvLinkAvailable":false,"kinds":[{"caption":"日刊コンピ指数","code":"NKNJRA","column4":"0","firstMonth":"201604","folder":"NKNJRA","position":0,"productCode":""},{"caption":"AB値","code":"ABVJRA","column4":"1","firstMonth":"201001","folder":"ABVJRA","position":1,"productCode":"77"}],"productFileFound":true,"selected":0,"side":"jra"}' "$kinds"
mkdir -p "$dir/link/jv"
check "mining kinds with JV-Link" 4 "$("$cli" --data-dir "$dir" kinds --side jra | wc -l)"
rm "$dir/Data/itemnan.dat"
"$cli" --data-dir "$dir" kinds --side nar --json >/dev/null 2>&1
check "missing product file exits 1" 1 $?

[ $fail -eq 0 ] && echo "cli kinds/odds: all checks passed"
exit $fail

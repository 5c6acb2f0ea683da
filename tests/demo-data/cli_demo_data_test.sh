#!/usr/bin/env bash
# varnello-demo-data on the command line: usage errors, a refused folder, and a small run with the
# realism figures as JSON.
set -u
gen=$1
. "$(dirname "$0")/../support/cli_checks.sh"

"$gen" --help >/dev/null 2>&1
check "help" 0 $?
"$gen" --from 20240101 >/dev/null 2>&1
check "no --out is a usage error" 2 $?
"$gen" --out "$dir/a" --from 20240110 --to 20240101 >/dev/null 2>&1
check "empty period is a usage error" 2 $?
"$gen" --out "$dir/a" --to 20241301 >/dev/null 2>&1
check "bad date is a usage error" 2 $?
"$gen" --out "$dir/a" --bogus >/dev/null 2>&1
check "unknown argument" 2 $?
[ -e "$dir/a" ]
check "nothing written on a usage error" 1 $?

echo keep > "$dir/file"
"$gen" --out "$dir/file" --from 20240301 --to 20240302 >/dev/null 2>&1
check "a file as the folder fails" 1 $?
mkdir -p "$dir/used" && echo "[Option]" > "$dir/used/Varnello.ini"
msg=$("$gen" --out "$dir/used" --from 20240301 --to 20240302 2>&1 >/dev/null)
check "a folder in use is refused" 1 $?
case "$msg" in *"not empty"*) ;; *) echo "FAIL: refusal message: $msg"; fail=1 ;; esac

json=$("$gen" --out "$dir/b" --from 20240301 --to 20240310 --odds-weeks 1 --sides nar --stats --quiet)
check "small run" 0 $?
case "$json" in *'"favouriteWinRate"'*'"indexRank1WinRate"'*'"meanSumInverseOdds"'*'"favouriteWinReturn"'*'"winRank1Return"'*'"placeRanks1to3Return"'*'"trifectaBoxRanks1to5Return"'*'"bestRankRule"'*) ;; *) echo "FAIL: stats: $json"; fail=1 ;; esac
case "$json" in *'"jra"'*) echo "FAIL: only the NAR side was asked for"; fail=1 ;; esac
[ -f "$dir/b/NKNNAN/2024/0308.DAT" ] && [ -f "$dir/b/db/NAR/OA/2024/0308.DAT" ] && [ ! -e "$dir/b/NKNJRA" ]
check "NAR files only" 0 $?

[ $fail -eq 0 ] && echo "varnello-demo-data command line: all checks passed"
exit $fail

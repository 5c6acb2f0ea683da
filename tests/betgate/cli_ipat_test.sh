#!/usr/bin/env bash
# varnello-cli ipat: captions, and bet files refused before any account or network is touched.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"

check "caption of -900" $'IPAT連携エラー詳細\n理由：エラー全般（原因が特定できません）' "$("$cli" ipat caption -900)"
check "caption of 0" "" "$("$cli" ipat caption 0)"
"$cli" ipat caption twelve 2>/dev/null; check "caption needs a number" 2 $?
"$cli" ipat 2>/dev/null; check "usage" 2 $?

printf '%s\r\n' "0051205110100001000000000000000000000000000000000000000000000000000000100" > "$dir/long.txt"
out=$("$cli" --data-dir "$dir" ipat vote --bets "$dir/long.txt" 2>&1); code=$?
check "73-character record refused" 2 $code
case $out in *"line 1: not a 72-character bet record"*) ;; *) echo "FAIL: message for a long record: $out"; fail=1 ;; esac
printf '\r\n\r\n' > "$dir/empty.txt"
"$cli" --data-dir "$dir" ipat vote --bets "$dir/empty.txt" 2>/dev/null; check "empty bet file refused" 2 $?
"$cli" --data-dir "$dir" ipat vote 2>/dev/null; check "vote needs --bets" 2 $?

# A record names month and day only: a race 30 days off has no certain year and is refused (the
# saved bet list format carries the full date). A saved list must hold bets of the side.
record() { printf '0%s0511010000100000000000000000000000000000000000000000000000000000100' "$1"; }
printf '%s\r\n' "$(record "$(date +%m%d)")" "$(record "$(date -d '-30 days' +%m%d)")" > "$dir/old.txt"
out=$("$cli" --data-dir "$dir" ipat vote --bets "$dir/old.txt" 2>&1); code=$?
check "record 30 days back refused" 2 $code
case $out in *"line 2: the race date "*" is not within 7 days of today"*) ;; *) echo "FAIL: message for an old record: $out"; fail=1 ;; esac
printf '%s\r\n' "1,p,$(date +%Y%m%d),44,3,1,0,0,100,5,0,0,0" > "$dir/nar.dat"
out=$("$cli" --data-dir "$dir" ipat vote --bets "$dir/nar.dat" 2>&1); code=$?
check "southern-Kanto race in an IPAT vote refused" 2 $code
case $out in *"line 1: racecourse 44 is not a JRA racecourse"*) ;; *) echo "FAIL: message for a NAR race: $out"; fail=1 ;; esac
printf '%s\r\n' "1,p,$(date +%Y%m%d),5,11,1,0,0,100,5,0,0,0" "1,p,$(date +%Y%m%d),5,11,1,0,0,150,5,0,0,0" > "$dir/odd.dat"
out=$("$cli" --data-dir "$dir" ipat vote --bets "$dir/odd.dat" 2>&1); code=$?
check "saved list with a stake off the 100-yen unit refused" 2 $code
case $out in *"line 2: not a bet that could be voted"*) ;; *) echo "FAIL: message for a bad saved line: $out"; fail=1 ;; esac

[ $fail -eq 0 ] && echo "cli ipat: all checks passed"
exit $fail

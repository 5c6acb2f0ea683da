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

[ $fail -eq 0 ] && echo "cli ipat: all checks passed"
exit $fail

#!/usr/bin/env bash
# libbetgate.so shows exactly its C functions; everything else stays hidden.
set -u
lib=$1
expected="IPATBet
IPATDLLBrowseShokai
IPATDLLExecWin5BetAutoRetry
IPATDLLExecWin5BetRetry
IPATDLLFreeString
IPATDLLGetErrorCaption
IPATDLLGetZandaka
IPATDLLSetConfirmHandler
IPATDLLSetOptions
IPATDLLSokuPatNyukin"
actual=$(nm -D --defined-only "$lib" | awk 'NF == 3 { print $3 }' |
    grep -v -x -E '__bss_start|_edata|_end|_init|_fini' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "FAIL: exported symbols differ:"
    diff <(echo "$expected") <(echo "$actual")
    exit 1
fi
echo "betgate exports: exactly the C functions"

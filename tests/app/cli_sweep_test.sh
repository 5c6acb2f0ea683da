#!/usr/bin/env bash
# A randomised sweep over varnello-cli: every command gets random words drawn from its options
# and from awkward values (huge and negative numbers, line ends, ini syntax, bytes that are not
# UTF-8, empty words). Each run must end with 0, 1 or 2 and without a sanitizer report. The seed
# is fixed, so a failure repeats; SWEEP_RUNS and SWEEP_SEED change the sweep.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"
runs=${SWEEP_RUNS:-200}
RANDOM=${SWEEP_SEED:-17}

# A small data folder without accounts or product files, so nothing reaches the network or the
# keychain.
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export VARNELLO_HOME="$dir/data" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
export BETGATE_BASE_URL="https://127.0.0.1:9" BETGATE_AUTO_CONFIRM_MS=0
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1"
mkdir -p "$dir/data/Patterns" "$HOME"
printf '[FormSize]\r\nMainFormWidth=1024\r\n[Link]\r\nJVLinkDir=%s\r\n' "$dir/data/link/jv" > "$dir/data/Varnello.ini"
E=000000000000000000
items="2024,01,01,,,,0,05,11,,0,,,0,5,x,1,1,1600,2000,1,0,NKNJRA$(printf ',%.0s' $(seq 23 105))"
items="$items,8,2,0,NKNJRA,1,111000000000000000,$E,$E$(printf ',%.0s' $(seq 114 159)),100,1,85.0"
printf '%s\r\n' "$items" > "$dir/data/Patterns/p.DAT"
printf '%072d\r\n' 0 > "$dir/bets.txt"
long=$(printf '9%.0s' $(seq 1 400))

commands=(config kinds odds bet allocate pattern ipat days download fetch-odds import link racelist simulate vendor search solvanta
    discover nosuch)
options=(--side --date --course --race --type --horses --json --form --multi --sel1 --sel2 --sel3 --omit-type
    --length --total --unit --odds --selected --points --forms --bets --auto --kind --past --period --mode --from
    --from-year --from-month --setup-mode --csv --report --pattern --to --stake --exclude-scratched --all-patterns
    --vendor --tozai --jyo --year1 --chkdate --racename --rank-1 --sisu1-9 --haito1-8 --jra --nar --data-dir --bogus -- --help
    --train --validate --folds --space --top --save-dir)
values=("" 0 1 -1 2 8 9 18 19 99 100 150 9999900 99999999 100000000 2147483647 2147483648
    9223372036854775807 9223372036854775808 -9223372036854775808 '$FFFFFFFFFFFFFFFF' 0x7FFFFFFFFFFFFFFF
    2.4 999999.9 1000000.0 1e308 nan inf -0.0 "1,2,3" ",,," "2.4,,5.6" "1,0,1" jra nar 20261212 17000101
    99991231 20240230 06 11 4 "3,7" "3,7,7" "18,17,16" 111111111111111111 000000000000000000 0101
    20240101-20241231 20250101-20250630 20241231-20240101 "{}" '{"betTypes":[8],"maxRank":18,"maxSetSize":6}'
    $'a\r\nb' $'1.5\r\n[Link]\r\nJVLinkDir=/etc' "[Link]" "x=y" ";c" "-" "--" "--json" "ユニコード"
    $'\xff\xfe\x81' "$long" get set show balance vote caption clear-cache account diff individual setup month
    quarter year total race day NKNJRA ABVJRA Tohyo TohyoTanka FormSize MainFormWidth Link
    JVLinkDir "$dir/data/Patterns/p.DAT" "$dir/bets.txt" "$dir/data" /nonexistent /dev/null)

pick() { # array name -> one random element in $word
    local -n list=$1
    word=${list[RANDOM % ${#list[@]}]}
}

bad=0
for ((run = 0; run < runs; ++run)); do
    args=()
    if ((RANDOM % 4 == 0)); then pick values; args+=(--data-dir "$word"); fi
    pick commands; args+=("$word")
    for ((n = RANDOM % 9; n > 0; --n)); do
        if ((RANDOM % 3 == 0)); then pick options; else pick values; fi
        args+=("$word")
    done
    err=$(timeout 60 "$cli" "${args[@]}" 2>&1 >/dev/null </dev/null)
    code=$?
    if [ $code -gt 2 ] || grep -qE "Sanitizer|runtime error:" <<<"$err"; then
        printf 'FAIL: exit %s for varnello-cli' "$code"
        printf ' %q' "${args[@]}"
        printf '\n%s\n' "$err" | head -20
        bad=$((bad + 1))
        fail=1
        [ $bad -ge 5 ] && break
    fi
done

[ $fail -eq 0 ] && echo "cli sweep: $runs runs, every exit 0, 1 or 2"
exit $fail

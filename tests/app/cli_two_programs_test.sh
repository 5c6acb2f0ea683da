#!/usr/bin/env bash
# Two programs on one data folder at once, as repeated races of varnello-cli runs: what each run
# writes must survive the other's read-modify-write.
#   compi set     three runs typing three races of one day: every race keeps its entry;
#   nar vote      four runs voting on the practice account: every bet is in the votes file once
#                 and the balance is lowered by all of them;
# Every run has a time limit and the rounds are few, so the test ends in seconds.
#
# Usage: cli_two_programs_test.sh VARNELLO_CLI VARNELLO_DEMO_DATA
set -u
cli=$1
demo=$2
. "$(dirname "$0")/../support/cli_checks.sh"

data=$dir/data
timeout 60 "$demo" --out "$data" --from 20261201 --to 20261213 --odds-weeks 1 >/dev/null 2>&1
check "demo data written" 0 $?
run() { timeout 30 "$cli" --data-dir "$data" "$@" </dev/null; }

# Each section stops at its first broken round (the later sections still run).
section_start() { fail_before=$fail; fail=0; }
section_end() { fail=$((fail | fail_before)); }
round_broken() { [ $fail -ne 0 ]; }

# ---- compi set: races 1-3 of one day, typed by three programs at once
section_start
day=$data/NKNJRA/2026/1213.DAT
cp "$day" "$dir/pristine.DAT"
for round in $(seq 1 8); do
    cp "$dir/pristine.DAT" "$day"
    for race in 1 2 3; do
        run compi set --side jra --date 20261213 --course 06 --race $race --values 90 >/dev/null 2>&1 &
    done
    wait
    got=$(run compi show --side jra --date 20261213 | awk -F'\t' '$1 == "06" && ($2 == "中山 1R" || $2 == "中山 2R" || $2 == "中山 3R") { split($7, v, " "); print v[2] }' | tr '\n' ' ')
    check "compi round $round: every race keeps its entry" "90 90 90 " "$got"
    round_broken && break
done
section_end

# ---- nar vote: four programs, two bets each, per round; different bets so none repeats another
mask() { local m=""; for i in $(seq 1 24); do if [ "$i" = "$1" ]; then m+=1; else m+=0; fi; done; printf '%s' "$m"; }
zero=$(mask 0)
section_start
bets=0
for round in $(seq 1 6); do
    race=$(printf '%02d' "$round")
    for p in 1 2 3 4; do
        {
            printf '%s\r\n' "0121344${race}10$(mask $p)${zero}${zero}0000100"
            printf '%s\r\n' "0121344${race}10$(mask $((p + 8)))${zero}${zero}0000100"
        } >"$dir/bets$p.txt"
        run nar vote --bets "$dir/bets$p.txt" >/dev/null 2>&1 &
    done
    wait
    bets=$((bets + 8))
    check "nar round $round: every bet in the votes file" "$bets" "$(cat "$data"/link/nv/rakuten/votes/*.txt | wc -l)"
    round_broken && break
done
balance=$(run nar balance 2>/dev/null | awk '$1 == "zandaka:" { print $2 }')
check "nar: the balance counts every bet" $((100000 - bets * 100)) "$balance"
section_end

[ $fail -eq 0 ] && echo "cli two programs: all checks passed"
exit $fail

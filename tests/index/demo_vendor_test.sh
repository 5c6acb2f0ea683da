#!/usr/bin/env bash
# The demo vendor service end to end: a demo folder written for it (--vendor-service) lacks each
# side's newest day of the vendor kinds; varnello-demo-vendor serves that folder over HTTPS and
# writes its address into the folder; varnello-cli's downloads (every vendor's way: Brantis and
# Milda authentication, the product site's own account, the service account) then bring the held
# back day and a past period byte for byte as the generator writes them without holding back.
#
# Usage: demo_vendor_test.sh VARNELLO_DEMO_DATA VARNELLO_DEMO_VENDOR VARNELLO_CLI
set -u
gen=$1 service=$2 cli=$3
work=$(mktemp -d)
vendor_pid=""
trap '[ -n "$vendor_pid" ] && kill "$vendor_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/xdg"
unset VARNELLO_HOME DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
mkdir -p "$HOME"
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi; }

# A short period that holds the past period asked for below: last month (last year in January).
today=$(date +%Y%m%d)
to=$(date -d '+1 day' +%Y%m%d)
if [ "$(date +%m)" = 01 ]; then
    unit=year period=$(($(date +%Y) - 1)) from="$(($(date +%Y) - 1))1201"
else
    unit=month period=$(date -d "$(date +%Y-%m-01) -1 month" +%Y%m) from="$(date -d "$(date +%Y-%m-01) -1 month" +%Y%m)01"
fi
args=(--from "$from" --to "$to" --today "$today" --odds-weeks 0 --quiet)
timeout 120 "$gen" --out "$work/demo" "${args[@]}" --vendor-service || { echo "FAIL: demo folder"; exit 1; }
timeout 120 "$gen" --out "$work/ref" "${args[@]}" || { echo "FAIL: reference folder"; exit 1; }

kinds="ABVJRA HITJRA ABVNAN HITNAN"
for kind in $kinds; do
    newest=$(cd "$work/ref/$kind" && find . -name '*.DAT' | sort | tail -1)
    [ -n "$newest" ] || { echo "FAIL: $kind has no day files"; fail=1; continue; }
    [ -e "$work/demo/$kind/$newest" ] && { echo "FAIL: $kind $newest was not held back"; fail=1; }
    cmp -s "$work/ref/$kind/$newest" "$work/demo/DemoVendor/$kind/$newest" || { echo "FAIL: $kind $newest not kept for the service"; fail=1; }
done

timeout 300 "$service" --data-dir "$work/demo" >"$work/out" 2>&1 &
vendor_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/out" ] && grep -q . "$work/out" && break
    sleep 0.1
done
first=$(head -1 "$work/out")
case $first in
"listening on https://127.0.0.1:"[0-9]*) ;;
*) echo "FAIL: first line [$first]"; exit 1 ;;
esac
base=${first#listening on }
cfg() { "$cli" --data-dir "$work/demo" config get VendorSites "$1"; }
check "product site" "$base" "$(cfg Product)"
check "Brantis site" "$base" "$(cfg Brantis)"
check "demo marker" "1" "$(cfg DemoService)"
[ -f "$(cfg CAFile)" ] || { echo "FAIL: CA file [$(cfg CAFile)]"; fail=1; }

run_cli() {
    timeout 60 "$cli" --data-dir "$work/demo" "$@" >"$work/cli.out" 2>"$work/cli.err" </dev/null
    code=$?
    [ $code -eq 0 ] || { echo "FAIL: $* exited $code: $(cat "$work/cli.out" "$work/cli.err")"; fail=1; }
}
# Each vendor's way: 1 Brantis authentication, 3 Milda authentication, 2 the product site's account.
for pair in ABVJRA:1 HITJRA:3 ABVNAN:2 HITNAN:1; do
    kind=${pair%:*}
    run_cli vendor set --kind "$kind" --vendor "${pair#*:}"
    side=jra
    case $kind in *NAN) side=nar ;; esac
    run_cli download --side "$side" --kind "$kind"
    diff -r "$work/ref/$kind" "$work/demo/$kind" >/dev/null || { echo "FAIL: $kind differs after the download"; fail=1; }
done

# A past period, through the service account: the period's day files come back as written.
for pair in ABVJRA:jra HITNAN:nar; do
    kind=${pair%:*}
    if [ "$unit" = month ]; then
        rm -f "$work/demo/$kind/${period:0:4}/${period:4:2}"*.DAT
    else
        rm -rf "${work:?}/demo/$kind/$period"
    fi
    run_cli download --side "${pair#*:}" --kind "$kind" --past "$unit" --period "$period"
    diff -r "$work/ref/$kind" "$work/demo/$kind" >/dev/null || { echo "FAIL: $kind past $period differs"; fail=1; }
done

kill "$vendor_pid" 2>/dev/null
wait "$vendor_pid" 2>/dev/null
vendor_pid=""
if [ $fail -eq 0 ]; then echo "demo vendor test: all checks passed"; fi
exit $fail

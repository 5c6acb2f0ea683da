#!/usr/bin/env bash
# varnello-cli: global options and "config get/set" on a fresh data folder.
set -u
cli=$1
. "$(dirname "$0")/../support/cli_checks.sh"

check "version" "varnello-cli Ver.4.1.3" "$("$cli" --version)"
"$cli" --help | grep -q "config get SECTION KEY" || { echo "FAIL: help lists config"; fail=1; }
"$cli" --data-dir "$dir" nosuchcommand 2>/dev/null; check "unknown command exits 2" 2 $?

check "default width" 975 "$("$cli" --data-dir "$dir" config get FormSize MainFormWidth)"
"$cli" --data-dir "$dir" config set FormSize MainFormWidth wide 2>/dev/null
check "non-numeric value refused" 1 $?
[ ! -e "$dir/Varnello.ini" ] || { echo "FAIL: a refused value wrote the file"; fail=1; }
"$cli" --data-dir "$dir" config set FormSize MainFormWidth 1280; check "set exits 0" 0 $?
check "value kept" 1280 "$(VARNELLO_HOME="$dir" "$cli" config get formsize mainformwidth)"
"$cli" --data-dir "$dir" config set Link JVLinkDir "/srv/link jv"
check "free key kept" "/srv/link jv" "$("$cli" --data-dir "$dir" config get Link JVLinkDir)"
"$cli" --data-dir "$dir" config get Nope Key 2>/dev/null; check "missing key exits 1" 1 $?
grep -q $'\r$' "$dir/Varnello.ini" || { echo "FAIL: ini lines end with CR LF"; fail=1; }

[ $fail -eq 0 ] && echo "cli config: all checks passed"
exit $fail

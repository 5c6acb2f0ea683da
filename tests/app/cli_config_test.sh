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
# Keys other parts read straight from the file give their defaults too, on a folder without a file.
while IFS='|' read -r section key expected; do
    check "default of [$section] $key" "$expected" "$("$cli" --data-dir "$dir/fresh" config get "$section" "$key")"
done <<CASES
Link|JVLinkDir|$dir/fresh/link/jv
Link|NVLinkDir|$dir/fresh/link/nv
Link|JVBridge|
VendorSites|Product|
VendorSites|MaxBundleMB|64
VendorSites|TimeLimitSeconds|600
CustomSetting|SolvantaDir|
CASES
[ ! -e "$dir/fresh" ] || { echo "FAIL: config get wrote the data folder"; fail=1; }
# A set adds its own key to a short file and nothing else.
mkdir -p "$dir/short"
printf '; mine\r\n[FormSize]\r\nMainFormWidth=1000\r\n[Mine]\r\nKeep=1\r\n' > "$dir/short/Varnello.ini"
"$cli" --data-dir "$dir/short" config set FormSize MainFormHeight 700
check "a set on a short file adds one line" 6 "$(wc -l < "$dir/short/Varnello.ini")"
check "the other lines kept" "; mine|[FormSize]|MainFormWidth=1000" "$(head -3 "$dir/short/Varnello.ini" | tr -d '\r' | paste -sd'|')"
grep -q $'\r$' "$dir/Varnello.ini" || { echo "FAIL: ini lines end with CR LF"; fail=1; }

# The data folder goes before the command; options a command does not take, repeated options
# and an empty folder name are usage errors, and nothing is read or written.
export HOME="$dir/home" XDG_DATA_HOME="$dir/xdg" VARNELLO_HOME=
while IFS='|' read -r what args; do
    eval "set -- $args"
    "$cli" "$@" >/dev/null 2>&1
    check "$what" 2 $?
done <<'CASES'
data folder after the command|config set FormSize MainFormWidth 1111 --data-dir="$dir/x"
data folder after the command, two words|config get FormSize MainFormWidth --data-dir "$dir/x"
empty data folder|--data-dir "" config get FormSize MainFormWidth
empty data folder, one word|--data-dir= config get FormSize MainFormWidth
data folder twice|--data-dir "$dir/x" --data-dir "$dir/y" config get FormSize MainFormWidth
unknown option before the command|--verbose config get FormSize MainFormWidth
unknown option of a command|kinds --side jra --sides nar
flag given a value|kinds --side jra --json=1
option given twice|allocate --total 100 --total 200 --odds 2.0
option without its value|odds --side
option of another sub-command|ipat caption 5 --auto
CASES
[ ! -e "$dir/x" ] && [ ! -e "$dir/y" ] && [ ! -e "$dir/xdg" ] && [ ! -e "$dir/home" ]
check "nothing written by a refused command line" 0 $?
"$cli" config --help | grep -q "config get SECTION KEY"; check "help of a command" 0 $?
# Every command's help says its usage once.
for c in $("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u); do
    shown=$("$cli" "$c" --help)
    check "$c --help starts with the usage" "使い方: varnello-cli [--data-dir DIR] $c" "$(echo "$shown" | head -1 | cut -d' ' -f1-5)"
    case $shown in *usage:*) echo "FAIL: $c --help says usage twice: $shown"; fail=1 ;; esac
done
"$cli" --data-dir "$dir" config set Link Odd -- --raw; check "a value after -- may begin with --" 0 $?
check "value after --" "--raw" "$("$cli" --data-dir "$dir" config get Link Odd)"

# Names and values that would write other settings are refused with 2, the file untouched.
cp "$dir/Varnello.ini" "$dir/before.ini"
while IFS='|' read -r what args; do
    eval "set -- $args"
    "$cli" --data-dir "$dir" config set "$@" >/dev/null 2>&1
    check "$what" 2 $?
done <<'CASES'
CR LF in a value|Tohyo TohyoJokenOdds $'1.5\r\n[Link]\r\nJVLinkDir=/etc'
LF in a value|Tohyo TohyoJokenOdds $'1.5\n[Link]\nJVLinkDir=/etc'
section closing early|$'Tohyo]\r\n[Link' JVLinkDir /etc
brackets in a section|'[Link]' JVLinkDir /etc
= in a key|Link 'JVLinkDir=/etc' x
; opening a key|Link ';JVLinkDir' x
character outside CP932|Link JVLinkDir $'/srv/\xf0\x9f\x90\x8e'
CASES
cmp -s "$dir/before.ini" "$dir/Varnello.ini"; check "refused values leave the file as it was" 0 $?
check "link folder unchanged" "/srv/link jv" "$("$cli" --data-dir "$dir" config get Link JVLinkDir)"

# Bytes that are not CP932 (a folder typed in UTF-8) survive a save of another key exactly.
mkdir -p "$dir/raw"
printf '[CustomSetting]\r\nSolvantaDir=/home/\xe3\x83\xa6/\xff\x80solv\r\n\r\n' > "$dir/raw/Varnello.ini"
"$cli" --data-dir "$dir/raw" config set FormSize MainFormWidth 1280; check "save beside foreign bytes" 0 $?
LC_ALL=C grep -qa $'^SolvantaDir=/home/\xe3\x83\xa6/\xff\x80solv\r$' "$dir/raw/Varnello.ini"
check "foreign bytes kept" 0 $?

# A settings file that exists but cannot be read is never replaced: every command that reads it
# says why and exits 1. Root reads any file, so the commands then run as nobody.
mkdir -p "$dir/locked"
printf '[Link]\r\nJVLinkDir=/srv/jv\r\n[Mine]\r\nKeep=1\r\n' > "$dir/locked/Varnello.ini"
cp "$dir/locked/Varnello.ini" "$dir/locked.copy"
chmod 000 "$dir/locked/Varnello.ini"
chmod 777 "$dir/locked"
chmod 755 "$dir"
as_user=()
ucli=$cli
if [ "$(id -u)" = 0 ]; then
    # nobody may not reach the build folder: run a copy of the program and its own shared libraries.
    mkdir -p "$dir/bin"
    cp "$cli" "$dir/bin/"
    for lib in $(ldd "$cli" | awk '$3 ~ /^\// && $3 !~ /^\/(usr\/)?lib/ { print $3 }'); do cp "$lib" "$dir/bin/"; done
    chmod -R a+rX "$dir/bin"
    ucli=$dir/bin/$(basename "$cli")
    as_user=(env LD_LIBRARY_PATH="$dir/bin" setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
msg=$("${as_user[@]}" "$ucli" --data-dir "$dir/locked" config set FormSize MainFormWidth 1280 2>&1)
check "set on an unreadable file" 1 $?
case $msg in *"Varnello.ini"*"ermission denied"*) ;; *) echo "FAIL: message names the file and why: $msg"; fail=1 ;; esac
"${as_user[@]}" "$ucli" --data-dir "$dir/locked" config get FormSize MainFormWidth >/dev/null 2>&1
check "get on an unreadable file" 1 $?
chmod 644 "$dir/locked/Varnello.ini"
cmp -s "$dir/locked.copy" "$dir/locked/Varnello.ini"; check "unreadable file left as it was" 0 $?

# Without a reachable keychain an account lives in the process only: a command that ends at once
# must not call that stored.
nokeychain() {
    env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
        timeout 30 "$cli" --data-dir "$dir/accounts" "$@"
}
mkdir -p "$dir/home"
out=$(printf 'BR123456\nBrPw#5678\n' | nokeychain vendor account --vendor 1 2>&1); code=$?
check "vendor account without a keychain exits 1" 1 $code
case $out in *このセッションの間だけ*) ;; *) echo "FAIL: vendor account without a keychain says so: [$out]"; fail=1 ;; esac
case $out in *登録されました*) echo "FAIL: vendor account without a keychain claims it was stored"; fail=1 ;; esac
out=$(printf 'QZ7XK2WM,87654329,5917,8362\n' | nokeychain ipat account set --slot 1 2>&1); code=$?
check "ipat account set without a keychain exits 1" 1 $code
case $out in *このセッションの間だけ*) ;; *) echo "FAIL: ipat account set without a keychain says so: [$out]"; fail=1 ;; esac

[ $fail -eq 0 ] && echo "cli config: all checks passed"
exit $fail

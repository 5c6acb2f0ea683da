#!/usr/bin/env bash
# Checks that scripts/setup installs everything the build and the tests use.
#
# A fresh configure is traced; every CMake file it ran
# and every pkg-config file it asked for is mapped to the Debian package that owns it. The
# programs the test scripts call are mapped the same way. Each such package must be in the list of
# scripts/setup or in that list's dependency closure (Depends and Pre-Depends, no Recommends), or be
# part of every Debian system (Essential or Priority required). Otherwise a fresh machine that ran
# scripts/setup would miss it: the test names it and fails.
#
# Usage: packages_test.sh SOURCE_DIR [CMAKE]
set -euo pipefail
src=$(cd "$1" && pwd)
cmake_bin=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The packages scripts/setup installs: the words of its packages=( ... ) block.
sed -n '/^packages=(/,/^)/p' "$src/scripts/setup" | sed -e 's/^packages=(//' -e 's/)$//' -e 's/#.*//' |
    tr -s ' \t' '\n\n' | grep -v '^$' | sort -u >"$work/listed"
[ -s "$work/listed" ] || { echo "FAIL: no package list found in scripts/setup"; exit 1; }

# The dependency closure of that list over the installed packages, plus the packages every Debian
# system has. Alternatives ("a | b") count when either is installed; virtual names go through the
# Provides of installed packages.
dpkg-query -W -f='${Package}\t${Status}\t${Essential}\t${Priority}\t${Provides}\t${Depends}, ${Pre-Depends}\n' \
    >"$work/status"
awk -F'\t' -v listed="$work/listed" '
    function norm(d) { sub(/^[ \t]+/, "", d); sub(/[ \t(:].*$/, "", d); return d }
    BEGIN { while ((getline p < listed) > 0) { want[p] = 1 } }
    $2 ~ /ok (installed|triggers-pending|triggers-awaited)$/ {
        pkg = $1; installed[pkg] = 1
        if ($3 == "yes" || $4 == "required") base[pkg] = 1
        n = split($5, prov, ","); for (i = 1; i <= n; i++) { v = norm(prov[i]); if (v != "") provider[v] = provider[v] " " pkg }
        deps[pkg] = $6
    }
    END {
        for (p in base) closure[p] = 1
        for (p in want) { queue[++qn] = p }
        while (qi < qn) {
            p = queue[++qi]
            if (p in closure && !(p in want)) continue
            closure[p] = 1
            if (p in provider) { m = split(provider[p], pp, " "); for (j = 1; j <= m; j++) if (!(pp[j] in closure)) queue[++qn] = pp[j] }
            n = split(deps[p], groups, ",")
            for (i = 1; i <= n; i++) {
                m = split(groups[i], alts, "|")
                for (j = 1; j <= m; j++) {
                    d = norm(alts[j]); if (d == "") continue
                    if ((d in installed) || (d in provider)) { if (!(d in closure)) queue[++qn] = d }
                }
            }
        }
        for (p in closure) print p
    }' "$work/status" | sort -u >"$work/closure"

# 1. A traced configure in a scratch folder: the CMake files it ran.
"$cmake_bin" -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --trace-expand --trace-format=json-v1 --trace-redirect="$work/trace.json" >"$work/configure.log" 2>&1 || {
    echo "FAIL: configure failed:"; tail -n 20 "$work/configure.log"; exit 1
}
grep -o '"file":"[^"]*"' "$work/trace.json" | sed 's/^"file":"//; s/"$//' | grep '^/usr/' >"$work/files" || true

# pkg-config modules asked for by pkg_check_modules / pkg_search_module, with what they require.
modules=$(grep -E '"cmd":"pkg_(check_modules|search_module)"' "$work/trace.json" |
    sed -E 's/^\{"args":\[([^]]*)\].*/\1/' | tr -d '"' | cut -d, -f2- | tr ',' '\n' |
    grep -vE '^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$' | sort -u || true)
seen=""
while [ -n "$modules" ]; do
    next=""
    for m in $modules; do
        m=${m%%[<>=]*}
        case " $seen " in *" $m "*) continue ;; esac
        seen="$seen $m"
        pc=$(pkg-config --path "$m" 2>/dev/null || true)
        [ -n "$pc" ] && echo "$pc" >>"$work/files"
        next="$next $({ pkg-config --print-requires --print-requires-private "$m" 2>/dev/null || true; } | awk '{print $1}' | tr '\n' ' ')"
    done
    modules=$(echo $next)
done

# 2. The programs the test scripts call: the words in command position (line start, after a pipe,
# ";", "&&", "||", "$(", "then", "do", "!"), quoted texts and variable assignments left out.
find "$src/tests" "$src/.ci" -type f \( -name '*.sh' -o -name run \) -print0 | xargs -0 cat |
    sed -e 's/#.*//' -e "s/'[^']*'//g" -e 's/"[^"]*"//g' |
    sed -E 's/(\|\||&&|\||;|\$\(|`)/\n/g' |
    sed -E 's/^[[:space:]]*((then|do|else|if|while|until|!|exec|command|time)[[:space:]]+)*//' |
    grep -vE '^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=' | grep -oE '^[a-zA-Z][a-zA-Z0-9_.+-]*' | sort -u | while read -r word; do
        path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$word" 2>/dev/null || true)
        case "$path" in /*) echo "$path" ;; esac
    done >>"$work/files"
# Programs the C++ tests start themselves, and the cross compilers of the Windows link bridge.
for prog in clang-format openssl gnome-keyring-daemon dbus-run-session xvfb-run Xvfb xauth wine wineserver \
    i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
    path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$prog" 2>/dev/null || true)
    [ -n "$path" ] && echo "$path" >>"$work/files"
done

sort -u "$work/files" -o "$work/files"
# Each file and its resolved target, mapped to packages in one pass over dpkg's file lists.
while read -r f; do
    [ -f "$f" ] || continue
    for p in "$f" "$(readlink -f "$f")"; do
        echo "$p"
        case "$p" in /usr/bin/* | /usr/sbin/* | /usr/lib/*) echo "${p#/usr}" ;; esac
    done
done <"$work/files" | sort -u >"$work/paths"
grep -HxF -f "$work/paths" /var/lib/dpkg/info/*.list 2>/dev/null |
    sed -E 's|^/var/lib/dpkg/info/([^:]+)(:[^.]*)?\.list:(.*)$|\3\t\1|' >"$work/owners" || true
missing=0
declare -A reported=()
while IFS=$'\t' read -r f pkg; do
    if ! grep -qxF "$pkg" "$work/closure" && [ -z "${reported[$pkg]:-}" ]; then
        reported[$pkg]=1
        echo "FAIL: $f comes from the package $pkg, which scripts/setup does not install"
        missing=1
    fi
done <"$work/owners"

count=$(wc -l <"$work/files")
if [ "$missing" -ne 0 ]; then
    echo "Add the packages named above to the list in scripts/setup."
    exit 1
fi
echo "ok: $count files and programs checked, all from packages scripts/setup installs"

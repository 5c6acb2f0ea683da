#!/usr/bin/env bash
# Checks that the README's two commands, scripts/run and scripts/test, share one build folder, and
# that it is the folder the program is started from (build/Release/src/app/varnello).
#
# The two scripts run in a copy of the tree whose scripts/setup and scripts/build only record
# their arguments, with a program and a ctest that record where they ran.
# Usage: one_build_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top="$work/tree"
mkdir -p "$top/scripts" "$work/bin" "$work/data"
cp "$src/scripts/run" "$src/scripts/test" "$top/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$top/scripts/setup"
# The fake build makes the folder it was asked for, with a program that records its folder.
cat >"$top/scripts/build" <<'BUILD'
#!/usr/bin/env bash
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-RelWithDebInfo}
dir="$top/build/$type"
[ "$type" = asan ] && dir="$top/build/asan"
mkdir -p "$dir/src/app"
printf '#!/bin/sh\necho "program $(cd "$(dirname "$0")/../.." && pwd)" >>"%s"\n' "$top/../log" >"$dir/src/app/varnello"
chmod +x "$dir/src/app/varnello"
echo "build $dir" >>"$top/../log"
BUILD
printf '#!/bin/sh\necho "ctest $(pwd)" >>"%s"\n' "$work/log" >"$work/bin/ctest"
chmod +x "$top/scripts/"* "$work/bin/ctest"

fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: got '$2', expected '$3'"; fail=1; fi; }

QT_QPA_PLATFORM=offscreen PATH="$work/bin:$PATH" VARNELLO_SANITIZE=0 \
    bash "$top/scripts/run" --data-dir "$work/data" >/dev/null
PATH="$work/bin:$PATH" VARNELLO_SANITIZE=0 bash "$top/scripts/test" >/dev/null
PATH="$work/bin:$PATH" VARNELLO_SANITIZE=0 bash "$top/scripts/test" --asan >/dev/null

runBuild=$(sed -n '1s/^build //p' "$work/log")
program=$(sed -n 's/^program //p' "$work/log")
testBuild=$(sed -n '3s/^build //p' "$work/log")
testRan=$(sed -n '4s/^ctest //p' "$work/log")
check "scripts/run builds into" "$runBuild" "$top/build/Release"
check "scripts/run starts the program of" "$program" "$top/build/Release"
check "scripts/test builds into" "$testBuild" "$runBuild"
check "scripts/test runs ctest in" "$testRan" "$runBuild"
check "scripts/test --asan builds into" "$(sed -n '5s/^build //p' "$work/log")" "$top/build/asan"
check "scripts/test --asan runs ctest in" "$(sed -n '6s/^ctest //p' "$work/log")" "$top/build/asan"
# The wrapper scripts/run leaves under bin/ starts the same program, from any folder.
(cd "$work" && "$top/bin/varnello")
check "bin/varnello starts the program of" "$(sed -n '$s/^program //p' "$work/log")" "$runBuild"
if [ $fail -ne 0 ]; then echo "--- log"; cat "$work/log"; exit 1; fi
echo "OK: one build folder for scripts/run and scripts/test: $runBuild"

#!/usr/bin/env bash
# Checks the Windows builds of varnello-link-bridge: the 32-bit (i686) and the 64-bit (x86_64) .exe
# exist, are programs of their architecture, and import only DLLs of Windows itself (static link:
# no libstdc++, libgcc or winpthread DLL to carry along).
# Usage: windows_builds_test.sh BUILD_DIR/windows-bridge
set -euo pipefail
dir=$1
if ! command -v i686-w64-mingw32-objdump >/dev/null 2>&1; then
    echo "SKIPPED: no MinGW-w64 cross compilers (scripts/setup installs them)"
    exit 77
fi
fail=0
for arch in i686 x86_64; do
    exe="$dir/$arch/varnello-link-bridge.exe"
    if [ ! -s "$exe" ]; then
        echo "FAIL: $exe was not built"
        fail=1
        continue
    fi
    headers=$("$arch-w64-mingw32-objdump" -p "$exe")
    want=pei-i386
    [ "$arch" = x86_64 ] && want=pei-x86-64
    if ! grep -q "file format $want" <<<"$headers"; then
        echo "FAIL: $exe is not a $want program"
        fail=1
    fi
    dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort -u)
    if grep -iE 'libstdc|libgcc|winpthread|mingw' <<<"$dlls"; then
        echo "FAIL: $exe needs the compiler's run-time DLLs above"
        fail=1
    fi
    echo "$arch: $want, imports $(echo $dlls)"
done
exit $fail

#!/usr/bin/env bash
# Cross-compiles the Windows programs with mingw-w64 and runs their tests under wine, in a
# fresh wine prefix that is removed afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOVIK_WINDOWS_BUILD_DIR:-$root/build-win}"
export CCACHE_BASEDIR="$root"
cmake -S "$root/src/platform/win" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" --parallel "${TOVIK_WINDOWS_JOBS:-$(nproc)}" --target windows_tests TovikCoreLauncher

prefix="$(mktemp -d)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64="$(command -v wine64 || command -v wine)"
"$wine64" wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
# The Task Scheduler service is not started by a fresh prefix; registration needs it.
"$wine64" net start schedule >/dev/null 2>&1 || true
"$wine64" "$build/tests/windows_tests.exe"

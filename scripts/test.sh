#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UBSan (the "test" preset, or the one
# in $TOVIK_PRESET), and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export TOVIK_PRESET="${TOVIK_PRESET:-test}"
case "$TOVIK_PRESET" in
  ci) export TOVIK_BUILD_DIR="${TOVIK_BUILD_DIR:-$root/build-ci}" ;;
  *) export TOVIK_BUILD_DIR="${TOVIK_BUILD_DIR:-$root/build-test}" ;;
esac
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$TOVIK_BUILD_DIR" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
"$root/scripts/test-windows.sh"

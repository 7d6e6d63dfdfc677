#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UBSan (the "test" preset, or the one
# in $TOVIK_PRESET), and runs every test: the native suite, then the Windows programs'
# tests under wine (scripts/test-windows.sh). With four cores or more the Windows cross-build and
# its tests run beside the native build and tests; their output is kept and shown after the
# native tests. TOVIK_WINDOWS_PARALLEL=0 or 1 overrides that choice.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export TOVIK_PRESET="${TOVIK_PRESET:-test}"
case "$TOVIK_PRESET" in
  ci) export TOVIK_BUILD_DIR="${TOVIK_BUILD_DIR:-$root/build-ci}" ;;
  *) export TOVIK_BUILD_DIR="${TOVIK_BUILD_DIR:-$root/build-test}" ;;
esac
cores="$(nproc)"
parallel="${TOVIK_WINDOWS_PARALLEL:-auto}"
if [ "$parallel" = auto ]; then
  if [ "$cores" -ge 4 ]; then parallel=1; else parallel=0; fi
fi

windows_status=0
if [ "$parallel" = 1 ]; then
  windows_log="$(mktemp)"
  trap 'rm -f "$windows_log"' EXIT
  # The cross-build is small: a quarter of the cores leaves the native build most of them.
  TOVIK_WINDOWS_JOBS="${TOVIK_WINDOWS_JOBS:-$(( cores / 4 ))}" "$root/scripts/test-windows.sh" >"$windows_log" 2>&1 &
  windows_pid=$!
fi

native_status=0
"$root/scripts/build.sh" || native_status=$?
if [ "$native_status" -eq 0 ]; then
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The suite runs each test folder in one process. The same cases are also registered one by
  # one (label "case") for running a single case by name; starting a process per case would cost
  # more than half a second of processor time each, so the suite neither lists nor runs them.
  (cd "$TOVIK_BUILD_DIR" && TOVIK_TEST_CASES=0 ctest --output-on-failure --timeout 600 -j "$cores" -LE '^case$') ||
    native_status=$?
fi

if [ "$parallel" = 1 ]; then
  wait "$windows_pid" || windows_status=$?
  echo "===== Windows cross-build and tests under wine ====="
  cat "$windows_log"
else
  "$root/scripts/test-windows.sh" || windows_status=$?
fi
echo "native build and tests: $([ "$native_status" -eq 0 ] && echo passed || echo "failed ($native_status)");" \
  "Windows build and tests: $([ "$windows_status" -eq 0 ] && echo passed || echo "failed ($windows_status)")"
[ "$native_status" -eq 0 ] && [ "$windows_status" -eq 0 ]

#!/usr/bin/env bash
# Rewrites src/app_startup_order.txt: the application library's functions that run while the
# window starts and settles, with no servers and with 10,000. The link places them first and
# together, so that a running window keeps only those pages of the library's code in memory
# instead of pages of everything that happens to lie beside them.
#
# Usage: scripts/order-startup-code.sh <build folder> [seconds per run]
# The build folder needs runner/Tovik and bench/bench_idle_memory built (a Release build is
# best). Needs valgrind. Names that later changes remove are ignored by the link; run this again
# after large changes to what runs at start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 <build folder> [seconds per run]}" && pwd)"
seconds="${2:-180}"
program="$build/runner/Tovik"
writer="$build/bench/bench_idle_memory"
library="$build/src/libapp.so"
for needed in "$program" "$writer" "$library"; do
  [ -e "$needed" ] || { echo "missing $needed: build Tovik and bench_idle_memory first" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Valgrind cannot read the DWARF 5 line tables clang writes, and gives up on a library that has
# them: the program runs from a copy of its folder whose own libraries keep only their symbols.
run="$work/run"
mkdir -p "$run"
for entry in "$build/runner"/*; do ln -s "$entry" "$run/$(basename "$entry")"; done
rm -f "$run/Tovik" "$run/libXray.so"
cp "$program" "$run/Tovik"
objcopy --strip-debug "$build/runner/libXray.so" "$run/libXray.so"
objcopy --strip-debug "$library" "$run/libapp.so"
program="$run/Tovik"
library="$run/libapp.so"

profile_functions() {  # <server count>
  local home="$work/home-$1"
  "$writer" --write-profile "$home" "$1" >/dev/null
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  # The window is stopped after the given time; what it ran until then is what is kept.
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent DISPLAY= \
    LD_LIBRARY_PATH="$run" timeout -s INT "$seconds" valgrind --tool=callgrind --demangle=no \
      --callgrind-out-file="$work/calls-$1" "$program" >"$work/log-$1" 2>&1 || true
  # Every function of the library that ran, the busiest first; recursion marks ('2) dropped.
  callgrind_annotate --threshold=100 "$work/calls-$1" |
    awk -v lib="[$library]" '$NF == lib { print $(NF - 1) }' |
    sed -e 's/^[^:]*://' -e "s/'[0-9]*\$//"
}

order="$work/order.txt"
{
  echo "# Functions of the application library that run while the window starts and settles,"
  echo "# in the order the link places them. Made by scripts/order-startup-code.sh."
  { profile_functions 0; profile_functions 10000; } | awk '!seen[$0]++' | grep -v '^0x'
} >"$order"
mv "$order" "$root/src/app_startup_order.txt"
echo "wrote $(grep -vc '^#' "$root/src/app_startup_order.txt") names to src/app_startup_order.txt"

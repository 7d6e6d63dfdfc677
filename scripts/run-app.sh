#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tovik.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DTOVIK_TESTS=OFF -DTOVIK_BENCHMARKS=OFF
exec "${TOVIK_BUILD_DIR:-$root/build}/runner/Tovik" "$@"

#!/usr/bin/env bash
# Installs what is needed, builds, grants the core its network capabilities, and starts Tovik.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DTOVIK_TESTS=OFF -DTOVIK_BENCHMARKS=OFF
build="${TOVIK_BUILD_DIR:-$root/build}"
# The core needs the network capabilities to open its tunnel; the application starts it directly.
"$root/scripts/grant-core-capabilities.sh" "$build/runner/TovikCore"
exec "$build/runner/Tovik" "$@"

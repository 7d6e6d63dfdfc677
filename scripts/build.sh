#!/usr/bin/env bash
# Configures and builds Tovik with a CMake preset (CMakePresets.json): "dev" unless $TOVIK_PRESET
# says "test" or "ci". $TOVIK_BUILD_DIR and $TOVIK_BUILD_TYPE override the preset's folder and build
# type; $TOVIK_JOBS limits the parallel jobs. Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${TOVIK_PRESET:-dev}"
case "$preset" in
  dev) default_dir="$root/build" ;;
  test) default_dir="$root/build-test" ;;
  ci) default_dir="$root/build-ci" ;;
  *) echo "unknown preset: $preset" >&2; exit 2 ;;
esac
build="${TOVIK_BUILD_DIR:-$default_dir}"
# Paths under the checkout are hashed relative to it, so a fresh clone reuses the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
args=(--preset "$preset" -S "$root" -B "$build")
[ -n "${TOVIK_BUILD_TYPE:-}" ] && args+=(-DCMAKE_BUILD_TYPE="$TOVIK_BUILD_TYPE")
(cd "$root" && cmake "${args[@]}" "$@" >/dev/null)
cmake --build "$build" --parallel "${TOVIK_JOBS:-$(nproc)}"

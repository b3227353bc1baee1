#!/usr/bin/env bash
# Builds and runs the imaging benchmark: this component against vipsthumbnail and a
# full decode + scale, fitting generated 6, 24 and 50 MP JPEGs to 1920x1080 and
# 3840x2160. Extra arguments go to the benchmark (--reps N, --mp 6,24, --dir DIR).
# BUILD_DIR picks the build folder (default: build-bench beside the sources).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLIO_TESTS=OFF &&
       make -C "$build" -j"$(nproc)" imaging_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "bench_imaging: build failed" >&2
  exit 1
fi
command -v vipsthumbnail >/dev/null || echo "note: vipsthumbnail not found (package libvips-tools); its column stays empty" >&2
"$build/imaging_bench" "$@"

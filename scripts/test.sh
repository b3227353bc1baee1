#!/usr/bin/env bash
# Installs the packages, builds from scratch and runs every test: the core on the
# virtual host, the real host's parts offscreen, and the window tests in an Xvfb
# server started here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
rm -rf "$BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"

# A private X server for the window tests.
DISPLAY_NUM=${BF_TEST_DISPLAY:-97}
Xvfb ":$DISPLAY_NUM" -screen 0 1280x720x24 -nolisten tcp >"$BUILD/xvfb.log" 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cd "$BUILD"
ctest --output-on-failure -j"$(nproc)"

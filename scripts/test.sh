#!/usr/bin/env bash
# Installs the packages, builds from scratch and runs every test at once (ctest -j):
# the core on the virtual host, the real host's parts offscreen, and the window tests,
# each in X servers of its own on free displays, on a bare server and again under a
# window manager.
#   BF_TEST_WM   the window manager of the second pass (openbox, metacity, xfwm4;
#                default openbox; "none" leaves the pass out)
#   BF_SHOT_DIR  where the window tests leave their screenshots (the second pass's in
#                a folder named after its window manager)
#   BUILD_DIR    the build folder (default build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
rm -rf "$BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIGHTFOLIO_WERROR=ON
cmake --build "$BUILD" -j"$(nproc)"
BUILD=$(cd "$BUILD" && pwd)
export BF_TEST_WM=${BF_TEST_WM:-openbox}
# openbox and metacity come with the packages; another window manager asked for comes here.
if [ "$BF_TEST_WM" != none ] && ! command -v "$BF_TEST_WM" >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$BF_TEST_WM" dbus-daemon
fi
SKIP=()
[ "$BF_TEST_WM" = none ] && SKIP=(-LE wm)
export BF_SHOT_DIR=${BF_SHOT_DIR:-$BUILD/shots}
# The window tests after the rest: they time transitions on the screen, and the unit
# tests' pacing runs would take the processors from under them.
status=0
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" -LE x11) || status=1
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" -L x11 "${SKIP[@]}") || status=1
exit $status

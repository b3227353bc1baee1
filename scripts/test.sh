#!/usr/bin/env bash
# Installs the packages, builds from scratch and runs every test: the core on the
# virtual host, the real host's parts offscreen, and the window tests in an Xvfb
# server started here, on the bare server and again under a window manager.
#   BF_TEST_WM   the window manager of the second pass (openbox, metacity, xfwm4;
#                default openbox; "none" skips the pass)
#   BF_SHOT_DIR  where the window tests leave their screenshots
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
rm -rf "$BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIGHTFOLIO_WERROR=ON
cmake --build "$BUILD" -j"$(nproc)"
BUILD=$(cd "$BUILD" && pwd)
WM=${BF_TEST_WM:-openbox}
# openbox and metacity come with the packages; another window manager asked for comes here.
if [ "$WM" != none ] && ! command -v "$WM" >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$WM" dbus-daemon
fi

SERVERS=()
trap 'for p in "${SERVERS[@]:-}"; do [ -n "$p" ] && { kill "$p" 2>/dev/null || true; }; done' EXIT
start_x() {  # start_x DISPLAY_NUMBER: a private X server for the window tests
  # -noreset: the server would reset, refusing connections, whenever its last client goes.
  Xvfb ":$1" -screen 0 1280x720x24 -noreset -nolisten tcp >"$BUILD/xvfb-$1.log" 2>&1 &
  SERVERS+=($!)
  export DISPLAY=":$1"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

start_x "${BF_TEST_DISPLAY:-97}"
export BF_SHOT_DIR=${BF_SHOT_DIR:-$BUILD/shots}
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)")

if [ "$WM" != none ]; then
  echo "== window tests under $WM"
  start_x "$(( ${BF_TEST_DISPLAY:-97} + 1 ))"
  # xfwm4 reads its settings over D-Bus.
  if [ "$WM" = xfwm4 ]; then dbus-run-session xfwm4 >"$BUILD/$WM.log" 2>&1 &
  else "$WM" >"$BUILD/$WM.log" 2>&1 &
  fi
  SERVERS+=($!)
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  (cd "$BUILD" && ctest --output-on-failure -L x11)
fi

#!/usr/bin/env bash
# Installs the packages, builds, and runs the saver on the bundled sample pictures
# with a settings folder of its own (your own settings stay untouched). Move the
# mouse or press a key to end it. Without a desktop (no $DISPLAY) it runs for ten
# seconds in a virtual X server and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

export XDG_CONFIG_HOME=${XDG_CONFIG_HOME_DEMO:-$PWD/build/demo-config}
mkdir -p "$XDG_CONFIG_HOME/brightfolio"
cat > "$XDG_CONFIG_HOME/brightfolio/tovan.INI" <<INI
[tovan]
ImgDir=$PWD/samples/
DelayOption= 4
DelayFactor= 5
INI
echo "Settings: $XDG_CONFIG_HOME/brightfolio/tovan.INI"
if [ -n "${DISPLAY:-}" ]; then
  exec build/brightfolio /s
fi
echo "No display: running in a virtual X server for ten seconds."
Xvfb :96 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
export DISPLAY=:96
sleep 1
build/brightfolio /s &
SAVER=$!
sleep 10
xwd -root -silent | convert xwd:- build/demo-screenshot.png
kill -TERM $SAVER
wait $SAVER || true
echo "Screenshot: build/demo-screenshot.png"

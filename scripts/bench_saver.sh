#!/usr/bin/env bash
# Presents per second during effects and CPU use while a still picture is shown,
# on a 1920x1080 Xvfb screen. Run after a build (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake --build "$BUILD" -j"$(nproc)" --target present_bench brightfolio >/dev/null
Xvfb :95 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
TMP=$(mktemp -d)
trap 'kill $XVFB 2>/dev/null || true; rm -rf "$TMP"' EXIT
export DISPLAY=:95 SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$TMP/config XDG_RUNTIME_DIR=$TMP
sleep 1
"$BUILD"/present_bench

# The whole program with one still picture: CPU over 20 s of a 60 s display time.
mkdir -p "$XDG_CONFIG_HOME/brightfolio"
printf '[tovan]\nImgDir=%s/samples/\nDelayOption=60\n' "$PWD" > "$XDG_CONFIG_HOME/brightfolio/tovan.INI"
for s in $(seq 0 24); do printf 'Se%03d=%s\n' "$s" "$([ "$s" = 0 ] && echo -1 || echo ' 0')"; done \
  >> "$XDG_CONFIG_HOME/brightfolio/tovan.INI"
"$BUILD"/brightfolio /s &
PID=$!
sleep 3
T0=$(awk '{print $14 + $15}' /proc/$PID/stat)
sleep 20
T1=$(awk '{print $14 + $15}' /proc/$PID/stat)
HZ=$(getconf CLK_TCK)
kill -TERM $PID; wait $PID || true
awk -v a="$T0" -v b="$T1" -v hz="$HZ" 'BEGIN { printf "brightfolio, still picture: %.2f%% of one core over 20 s\n", 100 * (b - a) / hz / 20 }'

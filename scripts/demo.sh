#!/usr/bin/env bash
# Installs the packages, builds, and runs the saver on the bundled sample pictures
# (samples/, made by scripts/make-samples.sh) with a settings folder of its own (your
# own settings stay untouched): pictures enlarged to the screen, every effect
# enabled and picked at random, a change every few seconds. Move the mouse or press
# a key to end it. Without a desktop (no $DISPLAY) it runs in a virtual X server for
# half a minute and saves screenshots taken while pictures change.
#   BUILD_DIR   the build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target brightfolio
BUILD=$(cd "$BUILD" && pwd)

export XDG_CONFIG_HOME=${XDG_CONFIG_HOME_DEMO:-$BUILD/demo-config}
mkdir -p "$XDG_CONFIG_HOME/brightfolio"
{
  echo "[tovan]"
  echo "ImgDir=$PWD/samples/"
  echo "DelayOption= 3"
  echo "DelayFactor= 3"
  echo "EnlargeImage= 1"
  echo "ImgOrder= 1"
  echo "SeOption= 99"
  for slot in $(seq 0 24); do printf 'Se%03d=-1\n' "$slot"; done
} > "$XDG_CONFIG_HOME/brightfolio/tovan.INI"
echo "Settings: $XDG_CONFIG_HOME/brightfolio/tovan.INI"
if [ -n "${DISPLAY:-}" ]; then
  exec "$BUILD/brightfolio" /s
fi

SHOTS=$BUILD/demo-shots
SECONDS_RUN=${BF_DEMO_SECONDS:-30}
echo "No display: running in a virtual X server for $SECONDS_RUN seconds."
SAVER=""
XVFB=""
FRAMES=$(mktemp -d)
trap 'kill $SAVER $XVFB 2>/dev/null || true; rm -rf "$FRAMES"' EXIT
# On a display number nobody holds, which Xvfb picks and tells.
Xvfb -displayfd 3 -screen 0 1280x720x24 -noreset -nolisten tcp 3>"$FRAMES/display" >/dev/null 2>&1 &
XVFB=$!
n=""
for _ in $(seq 1 100); do read -r n <"$FRAMES/display" && break; sleep 0.1; done
[ -n "$n" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$n SDL_AUDIODRIVER=dummy
# A session has a runtime folder (the instance lock lives there); a bare shell may not.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$FRAMES/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
"$BUILD/brightfolio" /s &
SAVER=$!

# Frames a few tenths of a second apart; a frame that differs from the one before and
# the one after it was taken while a picture changed.
end=$(( $(date +%s) + SECONDS_RUN ))
i=0
while [ "$(date +%s)" -lt $end ]; do
  import -window root -resize 50% -depth 8 "$FRAMES/$(printf %04d $i).png" 2>/dev/null && i=$((i + 1))
  sleep 0.15
done
kill -TERM $SAVER
wait $SAVER || true
SAVER=""

rm -rf "$SHOTS"
mkdir -p "$SHOTS"
changed() {  # changed A B: true when more than 1% of the pixels differ clearly
  local ae
  ae=$(compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | awk '{printf "%d", $1}')
  [ "$ae" -gt 4608 ]
}
shown() {  # shown A: true when at least a tenth of the frame is more than black
  awk -v m="$(convert "$1" -colorspace gray -threshold 6% -format '%[fx:mean]' info:)" \
    'BEGIN { exit !(m >= 0.1) }'
}
frames=("$FRAMES"/*.png)
kept=0 last=-100
for ((k = 1; k + 1 < ${#frames[@]}; k++)); do
  # At most one frame per change: the next one kept comes some seconds later.
  [ $((k - last)) -lt 12 ] && continue
  if shown "${frames[k]}" && changed "${frames[k - 1]}" "${frames[k]}" && changed "${frames[k]}" "${frames[k + 1]}"; then
    kept=$((kept + 1)); last=$k
    cp "${frames[k]}" "$SHOTS/demo-$kept.png"
  fi
  [ $kept -ge 8 ] && break
done
if [ $kept -gt 0 ]; then
  montage "$SHOTS"/demo-*.png -tile 4x -geometry 320x180+4+4 -background '#202020' \
    "$SHOTS/contact-sheet.png" 2>/dev/null || true
fi
echo "$kept screenshots taken during changes (of $i frames): $SHOTS/"

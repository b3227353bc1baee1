# A desktop scaled by 2 (QT_SCALE_FACTOR=2) on a 1920 x 1080 screen: a 1600 x 900
# picture enlarged to the screen ends its transition at 1920 x 1080 device pixels,
# not as 960 x 540 pixels doubled, exactly as an unscaled run draws it; and the
# transition paces like an unscaled 960 x 540 screen. Two X servers, one of each size.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/frames.sh"
source "$(dirname "$0")/halves.sh"

own_display 1920x1080x24
BIG=$DISPLAY
own_display 960x540x24
SMALL=$DISPLAY

noise_picture 1600 900 "$TMP/images/A.BMP"
noise_picture 1600 900 "$TMP/images/B.BMP"
convert "$TMP/images/B.BMP" -flop BMP3:"$TMP/images/B.BMP"
# The picture resized to the screen by another resampler, and what a run that drew
# 960 x 540 pixels doubled would show at best.
convert "$TMP/images/A.BMP" -resize '1920x1080!' -depth 8 "$TMP/ref.ppm"
convert "$TMP/images/A.BMP" -resize '960x540!' -sample '1920x1080!' -depth 8 "$TMP/doubled.ppm"

# Runs Diamond on display $1 with the environment in $2, for $3 seconds of watching;
# the still frames are $TMP/$4-still-N.ppm and the record $TMP/$4.watch.
watch_run() {  # watch_run DISPLAY ENV SECONDS NAME [EFFECT]
  write_ini "${5:-10}" "DelayOption=2
DelayFactor=5
EnlargeImage=1"
  env DISPLAY="$1" $2 "$BIN" /s & local P=$!; PIDS+=("$P")
  DISPLAY=$1 wait_window 10 || { fail "$4: no window"; return 1; }
  DISPLAY=$1 "$XPROBE" watch-changes "$3" 700 "$TMP/$4-still" >"$TMP/$4.watch"
  kill "$P" 2>/dev/null; wait_exit "$P" 5
}

rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }

# The picture: full resolution, the same as unscaled.
watch_run "$BIG" "QT_SCALE_FACTOR=2" 9 scaled
watch_run "$BIG" "QT_SCALE_FACTOR=1" 9 plain
if [ -f "$TMP/scaled-still-1.ppm" ] && [ -f "$TMP/plain-still-1.ppm" ]; then
  read -r w h <<<"$(identify -format '%w %h' "$TMP/scaled-still-1.ppm")"
  [ "${w}x$h" = 1920x1080 ] && pass "the screen is 1920x1080" || fail "screen ${w}x$h"
  n=$(compare -metric AE "$TMP/scaled-still-1.ppm" "$TMP/plain-still-1.ppm" null: 2>&1)
  [ "$n" = 0 ] && pass "at scale 2 the picture ends exactly as at scale 1" \
    || { fail "scale 2 differs from scale 1 in $n pixels"; convert "$TMP/scaled-still-1.ppm" "$TMP/scaled.png"; }
  # Doubled pixels: each 2 x 2 block one colour. Replacing every block by its first
  # pixel changes nearly every other pixel of a full-resolution frame, none of a
  # doubled one.
  total=$((1920 * 1080))
  convert "$TMP/scaled-still-1.ppm" -sample '960x540!' -sample '1920x1080!' "$TMP/blocks.ppm"
  n=$(compare -metric AE "$TMP/scaled-still-1.ppm" "$TMP/blocks.ppm" null: 2>&1)
  awk -v n="$n" -v t="$total" 'BEGIN { exit !(n > t / 2) }' && pass "no doubled pixels ($n of $total differ from 2x2 blocks)" \
    || fail "doubled pixels: only $n of $total differ from 2x2 blocks"
  ours=$(rmse "$TMP/scaled-still-1.ppm" "$TMP/ref.ppm")
  half=$(rmse "$TMP/doubled.ppm" "$TMP/ref.ppm")
  awk -v a="$ours" -v b="$half" 'BEGIN { exit !(a < 0.5 * b) }' \
    && pass "close to the picture resized to 1920x1080 (RMSE $ours, doubled half size $half)" \
    || fail "not the picture at 1920x1080: RMSE $ours (doubled half size: $half)"
else
  fail "no still frame to compare"
fi

# The pacing: Blocks (5, 1) and Diamond at scale 2 against an unscaled 960 x 540 screen.
alike() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; m = a > b ? a : b; exit !(d <= 0.15 * m + 0.12) }'; }
pace_pair() {  # pace_pair NAME EFFECT [ATTEMPT]
  local name=$1 attempt=${3:-1} se sr pe pr
  watch_run "$BIG" "QT_SCALE_FACTOR=2" 14 "$name-scaled" "$2"
  watch_run "$SMALL" "QT_SCALE_FACTOR=1" 14 "$name-small" "$2"
  read -r se sr <<<"$(halves "$TMP/$name-scaled.watch")"
  read -r pe pr <<<"$(halves "$TMP/$name-small.watch")"
  if [ -z "${se:-}" ] || [ -z "${pe:-}" ]; then fail "$name: halves not seen"; return; fi
  # Wall-clock halves on a shared machine: a pair that differs is measured once more
  # before it counts.
  if [ "$attempt" = 1 ] && ! { alike "$se" "$pe" && alike "$sr" "$pr"; }; then
    echo "note: $name: erase $se/$pe s, reveal $sr/$pr s, measuring once more"
    pace_pair "$name" "$2" 2
    return
  fi
  for pair in "erase $se $pe" "reveal $sr $pr"; do
    read -r half a b <<<"$pair"
    alike "$a" "$b" && pass "$name $half: $a s at scale 2, $b s at 960x540" \
      || fail "$name $half: $a s at scale 2 but $b s at 960x540"
  done
}
for e in Blocks:7 Diamond:10; do
  pace_pair "${e%%:*}" "${e#*:}"
done
finish

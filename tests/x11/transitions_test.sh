# Each transition family in the real window: a change caught in the middle shows part
# old (or black) and part new, and every change ends on the exact picture.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/frames.sh"
own_display

read -r SW SH <<<"$(screen_size | tr x ' ')"
# The old picture fills the screen in red; the new one, smaller and centred, is noise
# with full green, so the last frame shows whether every pixel of it landed in its
# place and nothing of the old one is left around it.
convert -size "${SW}x${SH}" xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
noise_picture $(( SW * 3 / 8 * 2 )) $(( SH * 3 / 8 * 2 )) "$TMP/images/B.BMP"
placed_frame "$TMP/images/B.BMP" "$TMP/B.ppm"
# A grid of probes over the whole new picture, corners included.
PROBES=()
for fy in 0 1 2 3 4; do
  for fx in 0 1 2 3 4; do
    PROBES+=($(( PIC_X + (PIC_W - 1) * fx / 4 )) $(( PIC_Y + (PIC_H - 1) * fy / 4 )))
  done
done

run_family() {  # run_family NAME "EFFECTS" [ATTEMPT]
  local name=$1 effects=$2 attempt=${3:-1}
  write_ini "$effects" "DelayOption=2
DelayFactor=5
EnlargeImage=0"
  "$BIN" /s & local P=$!; PIDS+=("$P")
  wait_window 10 || { fail "$name: no window"; return; }
  local mixed=0 sawGreen=0 frames=0
  local deadline=$(( $(now_ms) + 30000 ))
  while [ "$(now_ms)" -lt $deadline ]; do
    local row red=0 green=0 black=0
    row=$(pixels "${PROBES[@]}")
    frames=$((frames + 1))
    for c in $row; do
      case $c in ff0000) red=$((red + 1));; ??ff??) green=$((green + 1));; 000000) black=$((black + 1));; esac
    done
    if [ $green -gt 0 ] || [ $red -gt 0 ]; then
      if [ $((red + green)) -lt 25 ] || { [ $red -gt 0 ] && [ $green -gt 0 ]; }; then
        mixed=$((mixed + 1))
        [ "$mixed" -eq 1 ] && shot "$name-middle"
      fi
    fi
    if [ $green -eq 25 ]; then sawGreen=1; break; fi
  done
  # The screen is read between the saver's frames: on a busy machine a read may step
  # over a whole change. Such a run is taken again before it counts.
  if [ $mixed = 0 ] && [ $sawGreen = 1 ] && [ "$attempt" = 1 ]; then
    echo "note: $name: no frame read in the middle of the change ($frames frames), once more"
    kill "$P" 2>/dev/null; wait_exit "$P" 5
    run_family "$name" "$effects" 2
    return
  fi
  [ $mixed -gt 0 ] && pass "$name: caught in the middle of a change ($mixed of $frames frames)" \
    || fail "$name: no frame in the middle of a change ($frames frames)"
  if [ $sawGreen -eq 1 ]; then
    # Within the display time (2 s), before the next change begins.
    wait_frame "$TMP/B.ppm" 1 "$name-end" && pass "$name: ends on the exact picture" \
      || fail "$name: final frame not the picture: $FRAME_DIFF"
  else
    fail "$name: never ended on the second picture"
  fi
  kill "$P" 2>/dev/null; wait_exit "$P" 5
}

FAMILIES=${BF_FAMILIES:-"Curtains:2 Blocks:3 Blinds:5 Slides:6 Strips:11 Diagonal:18 Diamond:10 Spiral:17 Circle:24 Raindrops:25"}
for fam in $FAMILIES; do
  run_family "${fam%%:*}" "${fam#*:}"
done
finish

# On a 3840 x 2160 screen the step transitions keep their pace: the halves of Blocks
# (5, 1), the longest, and of Diamond last within their band, as measured on the
# screen, and every change ends on the exact picture.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/frames.sh"
source "$(dirname "$0")/halves.sh"

own_display 3840x2160x24

LO=${BF_BAND_LO:-0.5} HI=${BF_BAND_HI:-4.0}
# The old picture fills the screen in red; the new one is noise, a little smaller
# and centred, so the end frame shows whether every pixel of it landed in place.
convert -size 3840x2160 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
convert -size 3840x2160 xc:'#ff0000' -depth 8 "$TMP/A.ppm"
noise_picture 3600 2000 "$TMP/images/B.BMP"
placed_frame "$TMP/images/B.BMP" "$TMP/B.ppm"

run_effect() {  # run_effect NAME EFFECT [ATTEMPT]
  local name=$1 effect=$2 attempt=${3:-1}
  write_ini "$effect" "DelayOption=2
DelayFactor=5
EnlargeImage=0"
  "$BIN" /s & local P=$!; PIDS+=("$P")
  wait_window 10 || { fail "$name: no window"; return; }
  # The first reveal (of A), the display time, then erase A and reveal B: quiet
  # frames 1 and 2 are A and B, and the changes between them are the two halves.
  "$XPROBE" watch-changes "${BF_UHD_WATCH:-20}" 800 "$TMP/$name-still" >"$TMP/$name.watch"
  kill "$P" 2>/dev/null; wait_exit "$P" 5
  local times
  times=$(halves "$TMP/$name.watch")
  if [ -z "$times" ]; then
    fail "$name: no erase and reveal seen ($(grep -c change "$TMP/$name.watch") changes;" \
      "$(grep -E 'quiet|grabs' "$TMP/$name.watch" | tr '\n' ' '))"
    return
  fi
  local erase reveal
  read -r erase reveal <<<"$times"
  # Wall-clock halves on a shared machine: one measurement out of band is taken again
  # before it counts, the pictures' checks below are not.
  if [ "$attempt" = 1 ] && ! { in_band "$erase" "$LO" "$HI" && in_band "$reveal" "$LO" "$HI"; }; then
    echo "note: $name: halves of $erase and $reveal s, measuring once more"
    run_effect "$name" "$effect" 2
    return
  fi
  in_band "$erase" "$LO" "$HI" && pass "$name: the erase half took $erase s" \
    || fail "$name: the erase half took $erase s, not $LO to $HI s"
  in_band "$reveal" "$LO" "$HI" && pass "$name: the reveal half took $reveal s" \
    || fail "$name: the reveal half took $reveal s, not $LO to $HI s"
  local n
  n=$(compare -metric AE "$TMP/$name-still-1.ppm" "$TMP/A.ppm" null: 2>&1)
  [ "$n" = 0 ] && pass "$name: the first change ends on the exact picture" \
    || fail "$name: the first still frame is not the picture ($n pixels differ)"
  n=$(compare -metric AE "$TMP/$name-still-2.ppm" "$TMP/B.ppm" null: 2>&1)
  [ "$n" = 0 ] && pass "$name: the second change ends on the exact picture" \
    || { fail "$name: the second still frame is not the picture ($n pixels differ)"
         convert "$TMP/$name-still-2.ppm" "$TMP/$name-end.png"; }
}

EFFECTS=${BF_UHD_EFFECTS:-Blocks:7 Diamond:10}
for e in $EFFECTS; do
  run_effect "${e%%:*}" "${e#*:}"
done
finish

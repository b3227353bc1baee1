# Zoom in the real window: the picture grows from the centre, stands whole, shrinks
# away at the change, and the next picture grows in.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/frames.sh"
own_display

read -r SW SH <<<"$(screen_size | tr x ' ')"
# A red picture with a yellow border a tenth of its size: the zoom-out stacks smaller
# copies inside the whole picture, so their borders show where it was red.
BW=$((SW / 10)); BH=$((SH / 10))
convert -size "${SW}x${SH}" xc:'#ffff00' -fill '#ff0000' \
  -draw "rectangle $BW,$BH $((SW - BW - 1)),$((SH - BH - 1))" BMP3:"$TMP/images/A.BMP"
convert -size "${SW}x${SH}" xc:'#00ff00' BMP3:"$TMP/images/B.BMP"
placed_frame "$TMP/images/A.BMP" "$TMP/A.ppm"
placed_frame "$TMP/images/B.BMP" "$TMP/B.ppm"
write_ini "21" "DelayOption=3
DelayFactor=5"
CX=$((SW / 2)); CY=$((SH / 2))
PX=$((SW * 12 / 100)); PY=$((SH * 12 / 100))
"$BIN" /s & P=$!; PIDS+=("$P")
wait_window 10 || fail "no window"
# States seen at the centre and at a probe just inside A's border.
SEQ=""
A_EXACT=""
deadline=$(( $(now_ms) + 40000 ))
while [ "$(now_ms)" -lt $deadline ]; do
  read -r c k <<<"$(pixels $CX $CY $PX $PY)"
  case "$c/$k" in
    ff0000/000000) s=a-small;; ff0000/ff0000) s=a-whole;; ff0000/ffff00) s=a-out;;
    00ff00/000000) s=b-small;; 00ff00/00ff00) s=b-whole;; 000000/000000) s=black;;
    *) s="$c/$k";;
  esac
  [ "${SEQ##* }" != "$s" ] && SEQ="$SEQ $s"
  # Standing whole, the picture is on screen exactly, within its display time (3 s).
  if [ "$s" = a-whole ] && [ -z "$A_EXACT" ]; then
    wait_frame "$TMP/A.ppm" 2 zoom-a-whole && A_EXACT=yes || A_EXACT="no: $FRAME_DIFF"
  fi
  [ "$s" = b-whole ] && break
done
shot zoom-end
echo "states:$SEQ"
echo "$SEQ" | grep -q "a-small .*a-whole .*a-out .*b-small .*b-whole" \
  && pass "zoom in, whole picture, zoom out, next picture" || fail "unexpected states:$SEQ"
[ "$A_EXACT" = yes ] && pass "the first picture stands whole, exactly" \
  || fail "the first picture never stood whole exactly: ${A_EXACT:-never whole}"
if [ "${SEQ##* }" = b-whole ]; then
  wait_frame "$TMP/B.ppm" 2 zoom-b-whole && pass "the next picture stands whole, exactly" \
    || fail "the next picture never stood whole exactly: $FRAME_DIFF"
fi
kill "$P" 2>/dev/null; wait_exit "$P" 5
finish

# Zoom in the real window: the picture grows from the centre, stands whole, shrinks
# away at the change, and the next picture grows in.
source "$(dirname "$0")/lib.sh"

read -r SW SH <<<"$(screen_size | tr x ' ')"
# A red picture with a yellow border a tenth of its size: the zoom-out stacks smaller
# copies inside the whole picture, so their borders show where it was red.
BW=$((SW / 10)); BH=$((SH / 10))
convert -size "${SW}x${SH}" xc:'#ffff00' -fill '#ff0000' \
  -draw "rectangle $BW,$BH $((SW - BW - 1)),$((SH - BH - 1))" BMP3:"$TMP/images/A.BMP"
convert -size "${SW}x${SH}" xc:'#00ff00' BMP3:"$TMP/images/B.BMP"
write_ini "21" "DelayOption=3
DelayFactor=5"
CX=$((SW / 2)); CY=$((SH / 2))
PX=$((SW * 12 / 100)); PY=$((SH * 12 / 100))
"$BIN" /s & P=$!; PIDS+=("$P")
wait_window 10 || fail "no window"
# States seen at the centre and at a probe just inside A's border.
SEQ=""
deadline=$(( $(now_ms) + 40000 ))
while [ "$(now_ms)" -lt $deadline ]; do
  read -r c k <<<"$(pixels $CX $CY $PX $PY)"
  case "$c/$k" in
    ff0000/000000) s=a-small;; ff0000/ff0000) s=a-whole;; ff0000/ffff00) s=a-out;;
    00ff00/000000) s=b-small;; 00ff00/00ff00) s=b-whole;; 000000/000000) s=black;;
    *) s="$c/$k";;
  esac
  [ "${SEQ##* }" != "$s" ] && SEQ="$SEQ $s"
  [ "$s" = b-whole ] && break
done
shot zoom-end
echo "states:$SEQ"
echo "$SEQ" | grep -q "a-small .*a-whole .*a-out .*b-small .*b-whole" \
  && pass "zoom in, whole picture, zoom out, next picture" || fail "unexpected states:$SEQ"
kill "$P" 2>/dev/null; wait_exit "$P" 5
finish

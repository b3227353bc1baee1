# The user's own movement over a picture that just came on screen ends the run: the
# picture appearing under a still pointer is reported once and ignored, so the first
# real movement counts.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 400x300 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
convert -size 420x320 xc:'#00ff00' BMP3:"$TMP/images/B.BMP"
write_ini "1" "DelayOption=2"
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
xdotool mousemove $CX $CY

"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_pixel $CX $CY ff0000 10 && pass "A shown under the pointer" || fail "A not shown"
wait_pixel $CX $CY 00ff00 6 && pass "then B under the still pointer" || fail "B not shown"
sleep 0.3  # a moment in which the picture's move under the pointer must not end it
kill -0 $SAVER 2>/dev/null && pass "the picture moving under the pointer does not end it" \
  || fail "ended without any movement"
xdotool mousemove_relative 1 0
wait_exit $SAVER 3
[ "$STATUS" = 0 ] && pass "a one-pixel movement over the new picture ends it" \
  || fail "a one-pixel movement after the change did not end it ($STATUS)"
finish

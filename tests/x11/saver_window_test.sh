# The saver's real window under X: full screen, on top, pointer hidden, pictures in
# order and centred, one instance, and an end on the second pointer movement.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 200x100 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
convert -size 300x200 xc:'#00ff00' BMP3:"$TMP/images/B.bmp"
convert -size 100x100 xc:'#0000ff' BMP3:"$TMP/images/C.BMP"
write_ini "1" "DelayOption=2"
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
xdotool mousemove 5 5

"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
"$XPROBE" mapped-windows | grep Brightfolio | grep -q "${SW}x${SH}+0+0" && pass "full-screen window" \
  || fail "window is not full screen: $("$XPROBE" mapped-windows)"
wait_pixel $CX $CY ff0000 10 && pass "A shown first" || fail "A not shown"
shot a
# Pixel-exact placement: A is 200x100, centred.
AL=$(( (SW * 15 / 2 - 200 * 15 / 2) / 15 )); AT=$(( (SH * 15 / 2 - 100 * 15 / 2) / 15 ))
[ "$(pixel $AL $AT)" = ff0000 ] && [ "$(pixel $((AL + 199)) $((AT + 99)))" = ff0000 ] \
  && [ "$(pixel $((AL - 1)) $AT)" = 000000 ] && [ "$(pixel $((AL + 200)) $((AT + 99)))" = 000000 ] \
  && pass "A centred to the pixel" || fail "A misplaced"
[ "$(pixel 2 2)" = 000000 ] && pass "black around the picture" || fail "background not black"
"$XPROBE" cursor-hidden >/dev/null && pass "pointer hidden" || fail "pointer visible during the run"

"$BIN" /s & SECOND=$!; PIDS+=("$SECOND")
wait_exit $SECOND 3; [ "$STATUS" = 0 ] && pass "second instance closed at once" || fail "second instance did not close"
kill -0 $SAVER 2>/dev/null && pass "first instance still runs" || fail "first instance ended"

wait_pixel $CX $CY 00ff00 6 && pass "then B" || fail "B not shown after A"
wait_pixel $CX $CY 0000ff 6 && pass "then C" || fail "C not shown after B"
shot c
wait_pixel $CX $CY ff0000 6 && pass "then A again" || fail "A not shown after C"

xdotool mousemove 40 40
sleep 0.3  # a moment in which the first movement must not end it
kill -0 $SAVER 2>/dev/null && pass "first movement only recorded" || fail "ended on the first movement"
T0=$(now_ms)
xdotool mousemove 80 60
wait_exit $SAVER 3
T1=$(now_ms)
[ "$STATUS" = 0 ] && pass "second movement ends it with status 0" || fail "status after movement: $STATUS"
[ $((T1 - T0)) -le 500 ] && pass "ended within $((T1 - T0)) ms" || fail "took $((T1 - T0)) ms to end"
"$XPROBE" cursor-hidden >/dev/null && fail "pointer still hidden after the end" || pass "pointer visible again"
finish

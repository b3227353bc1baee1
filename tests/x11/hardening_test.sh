# No way out of a protected run but the password: a picture that cannot be shown
# says so, and after its OK the saver still covers the screen and holds the keyboard
# until the password is typed. SIGTERM ends a run at once even with a message open.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#3060a0' BMP3:"$TMP/images/A.BMP"
: > "$TMP/images/B.JPG"   # empty: cannot be shown
write_ini "1" "DelayOption=2"
write_password_record
read -r SW SH <<<"$(screen_size | tr x ' ')"
message_box() {  # the geometry of a Brightfolio window that is not the full-screen one
  "$XPROBE" mapped-windows | awk -v full="${SW}x${SH}+0+0" '$NF == "Brightfolio" && $2 != full {print $2; exit}'
}

xdotool mousemove 5 5
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_until '[ -n "$(message_box)" ]' 8
[ -n "$(message_box)" ] && pass "\"Can not display\" is shown" || fail "no message for the empty picture"
shot cannot-display
xdotool key Return
wait_until '[ -z "$(message_box)" ]' 3
sleep 1  # a second in which a protected run must not end after the message
kill -0 $SAVER 2>/dev/null && pass "still running after the message" || fail "the message ended a protected run"
"$XPROBE" mapped-windows | grep -q "${SW}x${SH}+0+0 Brightfolio" && pass "the screen stays covered" \
  || fail "the saver window went away"
"$XPROBE" keyboard-grabbable >/dev/null && fail "the keyboard came free" || pass "the keyboard stays held"
xdotool key shift
wait_for "Password Protection" 3
[ -n "$(window_geometry "Password Protection")" ] && pass "activity opens the password check" \
  || fail "no password check after the failure"
wait_focus "Password Protection" 5
xdotool type --delay 30 "secret"
xdotool key Return
wait_exit $SAVER 5
[ "$STATUS" = 0 ] && pass "the password ends it" || fail "status after the password: $STATUS"

# SIGTERM with "No Files To Display" open.
rm -f "$TMP"/images/* "$CONF/tovan.dat"
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_until '[ -n "$(message_box)" ]' 8
[ -n "$(message_box)" ] && pass "\"No Files To Display\" is shown" || fail "no message for the empty folder"
T0=$(now_ms)
kill -TERM $SAVER
wait_exit $SAVER 3
T1=$(now_ms)
[ "$STATUS" = 0 ] && pass "SIGTERM ends it with status 0" || fail "status after SIGTERM: $STATUS"
[ $((T1 - T0)) -le 500 ] && pass "within $((T1 - T0)) ms" || fail "SIGTERM took $((T1 - T0)) ms"
finish

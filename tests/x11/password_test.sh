# A protected run in the real window: the saver holds the keyboard, a key opens the
# password check, a wrong entry says so, Cancel and the timeout leave the show
# running, and only the right password ends it.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
write_password_record


xdotool mousemove 5 5
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_until keyboard_held 10
"$XPROBE" keyboard-grabbable >/dev/null && fail "the keyboard is free during a protected run" \
  || pass "no other client can take the keyboard"

xdotool key shift
wait_for "Password Protection" 5 && pass "a key opens the password check" || fail "no password check"
shot check
"$XPROBE" keyboard-grabbable >/dev/null && fail "keyboard free while the check is open" \
  || pass "keyboard held while the check is open"
"$XPROBE" cursor-hidden >/dev/null && fail "pointer hidden in the check" || pass "pointer shown in the check"

xdotool type --delay 30 "Secret"
xdotool key Return
wait_for "Password Check" 5 && pass "a wrong entry (other case) says so" || fail "no Incorrect Password window"
shot incorrect
xdotool key Return
wait_for "Password Check" 5 gone && pass "its OK returns to the check" || fail "message stays"
kill -0 $SAVER 2>/dev/null && pass "still running after a wrong entry" || fail "ended on a wrong entry"

xdotool key alt+c
wait_for "Password Protection" 5 gone && pass "Cancel closes the check" || fail "Cancel did not close it"
wait_until keyboard_held 5
kill -0 $SAVER 2>/dev/null && pass "the show goes on after Cancel" || fail "ended on Cancel"
"$XPROBE" keyboard-grabbable >/dev/null && fail "keyboard free after Cancel" || pass "keyboard held again"

xdotool key b
wait_for "Password Protection" 5 || fail "check did not open again"
sleep 31  # lets the check's 30 s limit pass
window_up "Password Protection" && fail "check still open after 30 s" || pass "the check times out"
kill -0 $SAVER 2>/dev/null && pass "the show goes on after the timeout" || fail "ended on the timeout"

xdotool key shift
wait_for "Password Protection" 5 || fail "check did not open the third time"
wait_focus "Password Protection" 5
xdotool type --delay 30 "secret"
xdotool key Return
wait_exit $SAVER 5
[ "$STATUS" = 0 ] && pass "the right password ends the run" || fail "status after the right password: $STATUS"
"$XPROBE" cursor-hidden >/dev/null && fail "pointer hidden after the end" || pass "pointer visible again"
"$XPROBE" keyboard-grabbable >/dev/null && pass "keyboard free again" || fail "keyboard still held"
finish

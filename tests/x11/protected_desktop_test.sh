# A protected run as a user sees it, with or without a window manager: the password
# windows and the message boxes over the saver are drawn, their frames carry no
# minimise or maximise button, minimising cannot uncover the screen, no key or click
# reaches another program meanwhile, a message box can be clicked, and the right
# password unlocks.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 640x400 xc:'#102040' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
write_password_record
WM=$(wm_name)
echo "window manager: ${WM:-none}"

no_min_max() {  # no_min_max TITLE
  [ -z "$WM" ] && return 0
  ! "$XPROBE" allowed-actions "$1" | grep -qE '^(MINIMIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)$'
}

# Another program's window, focused, counting what reaches it.
"$XPROBE" watch-input 14 20 20 > "$TMP/watch.txt" & WATCH=$!; PIDS+=("$WATCH")
wait_until 'grep -q watching "$TMP/watch.txt"' 5

xdotool mousemove 300 300
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_until keyboard_held 10
xdotool key a
wait_for "Password Protection" 5 && pass "a key opens the password check" || fail "no password check"
wait_drawn "Password Protection" 5
wait_focus "Password Protection" 5
shot "check-${WM:-bare}"
window_drawn "Password Protection" && pass "the check window is drawn" || fail "the check window is not drawn"
no_min_max "Password Protection" && pass "no minimise or maximise on the check window" \
  || fail "the check window can be minimised or maximised: $("$XPROBE" allowed-actions "Password Protection" | tr '\n' ' ')"
# Keys and clicks aimed at the other program while the check is open.
xdotool mousemove 60 60 click 1
xdotool type --delay 30 "Secret"
xdotool key Return
wait_for "Password Check" 5 && pass "a wrong entry says so" || fail "no Incorrect Password window"
wait_drawn "Password Check" 5
shot "incorrect-${WM:-bare}"
window_drawn "Password Check" && pass "the incorrect-password window is drawn" || fail "Password Check not drawn"
no_min_max "Password Check" && pass "no minimise or maximise on Password Check" || fail "Password Check can be minimised"
xdotool key Return
wait_for "Password Check" 5 gone || fail "Password Check stays"

if [ -n "$WM" ]; then
  # Whatever the frame offers, a minimised password window comes back at once and
  # the saver keeps the screen and the keyboard.
  xdotool windowminimize "$("$XPROBE" mapped-windows | awk '/ Password Protection$/ {print $1; exit}')"
  # A request to the window manager, which may refuse it without a word (openbox and
  # metacity do, the window offering no minimise): a second for it to act.
  sleep 1  # the window manager's time to act on it
  [ -n "$(window_geometry "Password Protection")" ] && pass "a minimised check comes back" \
    || fail "the check stays minimised"
  "$XPROBE" mapped-windows | grep -q " Brightfolio$" && pass "the saver still covers the screen" \
    || fail "the saver went away"
fi
"$XPROBE" keyboard-grabbable >/dev/null && fail "the keyboard is free while protected" \
  || pass "the keyboard stays held"

xdotool type --delay 30 "secret"
xdotool key Return
wait_exit $SAVER 5
[ "$STATUS" = 0 ] && pass "the right password unlocks" || fail "status after the right password: $STATUS"
wait "$WATCH" 2>/dev/null
[ "$(tail -1 "$TMP/watch.txt")" = "keys 0 clicks 0" ] && pass "no key or click reached the other program" \
  || fail "the other program received: $(tail -1 "$TMP/watch.txt")"

# A message box in a protected run: drawn, clickable, and its click closes it.
rm -f "$TMP"/images/*
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_for "Brightfolio" 10
wait_until '"$XPROBE" mapped-windows | awk '"'"'$NF == "Brightfolio" && $2 !~ /^[0-9]+x[0-9]+\+0\+0$/'"'"' | grep -q .' 5
BOX=$("$XPROBE" mapped-windows | awk '$NF == "Brightfolio" && $2 !~ /^[0-9]+x[0-9]+\+0\+0$/ {print $2; exit}')
[ -n "$BOX" ] && pass "\"No Files To Display\" is shown" || fail "no message box"
[ -n "$BOX" ] && wait_until 'region_drawn "$BOX"' 5
shot "nofiles-${WM:-bare}"
if [ -n "$BOX" ]; then
  read -r BW BH BX BY <<<"$(echo "$BOX" | tr 'x+' '  ')"
  region_drawn "$BOX" && pass "the message box is drawn" || fail "the message box is not drawn"
  # Its OK button sits at the lower right.
  xdotool mousemove $((BX + BW - 50)) $((BY + BH - 22)) click 1
  gone=no
  wait_until '! "$XPROBE" mapped-windows | grep -q " $BOX Brightfolio$"' 3 && gone=yes
  [ "$gone" = yes ] && pass "a click on OK closes it" || fail "the click on OK did nothing"
  # Protected, the run without pictures still ends only through the password.
  wait_until keyboard_held 5
  xdotool key shift
  wait_for "Password Protection" 5 && pass "then the password check" || fail "no password check"
  wait_focus "Password Protection" 5
  xdotool type --delay 30 "secret"
  xdotool key Return
  wait_exit $SAVER 5
  [ "$STATUS" = 0 ] && pass "and the password ends it" || fail "status after the password: $STATUS"
fi
finish

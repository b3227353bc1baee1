# The set-password dialog and the about box in real windows, opened from the settings
# dialog: the caption keeps its trailing blank, Escape and a wrong current password
# change nothing, after the wrong one the focus is back in the first box, Enter in the
# last box stores the new password over a backup of the old, the about box opens
# again after Enter closed it, and the next protected run asks for the new password.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=2"
# Protection on, so the Set Password button is enabled.
write_password_record
OLD=$(od -An -tx1 "$CONF/tovan.dat" | tr -d ' \n')

stored() { od -An -tx1 "$CONF/tovan.dat" | tr -d ' \n'; }
# The centres of the settings dialog's Set Password and About buttons, clicked: its
# Alt+S is shared by two buttons, so it only moves the focus between them.
open_set_password() {
  click_in "Settings" $((3945 + 1455 / 2)) $((6090 + 375 / 2))
  wait_for "Set Password" 5 || return 1
  # On a bare server the keyboard follows the pointer once a window above closes.
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "Set Password")"
  xdotool mousemove $((x + w / 2)) $((y + 8))
}
windows_titled() { "$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
  '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t' | wc -l; }
# The window manager's name of the window titled $1 (as the probe shows titles: blanks
# run together), exactly as the program gave it.
caption_of() {
  local id
  id=$("$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
    '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t { print $1; exit }')
  [ -n "$id" ] && xprop -id "$id" WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"$/\1/p'
}
open_about() {
  click_in "Settings" $((7440 + 1095 / 2)) $((2085 + 375 / 2))
  wait_for "About TOVAN" 5
}

"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog"
wait_drawn "Settings" 10

open_set_password && pass "Set Password opens its dialog" || fail "no set-password dialog"
[ "$(caption_of "Set Password")" = "Set Password " ] && pass "the caption keeps its trailing blank" \
  || fail "the caption is '$(caption_of "Set Password")', not 'Set Password '"
shot set_password
if [ -n "$(wm_name)" ]; then
  "$XPROBE" allowed-actions "Set Password " | grep -q MAXIMIZE && pass "it has its normal, resizable frame" \
    || fail "the set-password dialog cannot be maximised"
fi
# Not modal: beside it the settings dialog still takes clicks and opens the about box.
open_about && pass "the settings dialog stays usable beside it" || fail "no about box beside the set-password dialog"
window_up "Set Password" && pass "and both stay open" || fail "the set-password dialog went"
wait_focus "About  TOVAN" 5
xdotool key Return
wait_for "About TOVAN" 5 gone || fail "the about box stays"
# The click put the settings dialog above it; Set Password again brings it forward.
open_set_password && [ "$(windows_titled "Set Password")" = 1 ] && pass "Set Password again brings the one forward" \
  || fail "Set Password again: $(windows_titled "Set Password") windows"
xdotool click 1  # on no control: its window takes the keyboard
wait_focus "Set Password " 5
xdotool type --delay 30 "secret"
xdotool key Escape
wait_for "Set Password" 5 gone && pass "Escape closes it" || fail "Escape left it open"
[ "$(stored)" = "$OLD" ] && pass "Escape wrote nothing" || fail "Escape changed the data file"
[ -e "$CONF/tovandat.tmp" ] && fail "Escape took a backup" || pass "no backup after Escape"

# A wrong current password: refused with a message; the dialog stays.
open_set_password || fail "set-password dialog did not open again"
wait_focus "Set Password " 5
xdotool type --delay 30 "Secret"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Return
wait_for "Brightfolio" 5 && pass "a wrong current password is refused with a message" || fail "no message"
shot wrong_current
wait_focus "Brightfolio" 5
xdotool key Return
wait_for "Brightfolio" 5 gone
wait_focus "Set Password " 5  # typing goes on in it
window_up "Set Password" && pass "the dialog stays after the message" || fail "the dialog closed"
[ "$(stored)" = "$OLD" ] && pass "a refused entry wrote nothing" || fail "a refused entry changed the data file"

# Typed from the first box again: the right entry is stored at once.
xdotool type --delay 30 "secret"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Return
wait_for "Set Password" 5 gone && pass "Enter in the last box accepts" || fail "the dialog stays open"
# "abc" scrambled with the key's first three characters, protection on, then what
# is left of the longer old record.
[ "$(stored)" = "00000000000003000f0d010100180100" ] && pass "the new password is stored" \
  || fail "data file after the change: $(stored)"
[ "$(od -An -tx1 "$CONF/tovandat.tmp" 2>/dev/null | tr -d ' \n')" = "$OLD" ] \
  && pass "the backup holds the old record" || fail "backup is not the old record"

for opening in 1 2; do
  if [ "$opening" = 1 ]; then
    open_about && pass "About opens" || fail "no about box"
  else
    # Its mnemonic, once the settings dialog has the keyboard again.
    click_in "Settings" 7000 3000  # on no control
    wait_focus "Settings" 5
    xdotool key alt+a
    wait_for "About TOVAN" 5 && pass "Alt+A opens it again" || fail "Alt+A opened no about box"
  fi
  [ "$(caption_of "About TOVAN")" = "About  TOVAN" ] && pass "its caption has its two blanks" \
    || fail "the about box's caption is '$(caption_of "About TOVAN")'"
  shot "about_$opening"
  if [ -n "$(wm_name)" ] && [ "$opening" = 1 ]; then
    actions=$("$XPROBE" allowed-actions "About  TOVAN")
    [ -n "$actions" ] && ! grep -qE 'MAXIMIZE|RESIZE' <<<"$actions" && pass "the about box has no maximise" \
      || fail "the about box can be maximised or resized: $actions"
  fi
  wait_focus "About  TOVAN" 5
  xdotool key Return
  wait_for "About TOVAN" 5 gone && pass "Enter closes the about box" || fail "the about box stays"
done

kill -0 $P 2>/dev/null && pass "the settings dialog is still running" || fail "the program ended"

# Cancel after the change asks first; Enter takes the default, No, and nothing moves.
click_in "Settings" $((7440 + 1095 / 2)) $((1080 + 375 / 2))
wait_for "Confirm Cancelation" 5 && pass "Cancel after a password change asks" || fail "no confirmation"
shot confirm_cancel
wait_focus "Confirm Cancelation" 5
xdotool key Return
wait_for "Confirm Cancelation" 5 gone || fail "the question stays"
sleep 0.3  # a moment in which No must not close the dialog
window_up "Settings" && pass "its default, No, keeps the settings dialog" || fail "No closed the dialog"
[ "$(stored)" = "00000000000003000f0d010100180100" ] && pass "and leaves the new password" \
  || fail "data file after No: $(stored)"
# The window manager's close is Cancel, question included.
if [ -n "$(wm_name)" ]; then
  click_in "Settings" 7000 3000  # on no control: the window takes the keyboard
  wait_focus "Settings" 5  # the window manager's alt+F4 closes the focused window
  xdotool key alt+F4
  wait_for "Confirm Cancelation" 5 && pass "the window manager's close asks too" || fail "no question on its close"
  wait_focus "Confirm Cancelation" 5
  xdotool key Return
  wait_for "Confirm Cancelation" 5 gone || fail "the question stays"
  sleep 0.3  # a moment in which No must not close the dialog
  window_up "Settings" && pass "and No keeps the dialog" || fail "No after its close closed the dialog"
fi

# The settings dialog's OK keeps the change and drops the backup; with its last window
# gone the program ends.
click_in "Settings" $((7440 + 1095 / 2)) $((480 + 375 / 2))
wait_exit $P 10
[ "$STATUS" = 0 ] && pass "the settings dialog's OK ends the program" || fail "after OK: $STATUS"
[ "$(stored)" = "00000000000003000f0d010100180100" ] && pass "the new password stays" \
  || fail "data file after OK: $(stored)"
[ -e "$CONF/tovandat.tmp" ] && fail "the backup outlived OK" || pass "OK dropped the backup"

# The next protected run asks for exactly the new password: the old one is refused.
xdotool mousemove 5 5
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window after the change"
wait_until keyboard_held 10
xdotool key shift
wait_for "Password Protection" 5 && pass "the next run asks for the password" || fail "no password check"
wait_focus "Password Protection" 5
xdotool type --delay 30 "secret"
xdotool key Return
wait_for "Password Check" 5 && pass "the old password is refused" || fail "the old password was not refused"
wait_focus "Password Check" 5
xdotool key Return
wait_for "Password Check" 5 gone || fail "the message stays"
kill -0 $SAVER 2>/dev/null && pass "the run goes on after the old password" || fail "the old password ended the run"
# Its OK selected the whole entry: typing replaces it.
xdotool type --delay 30 "abc"
xdotool key Return
wait_exit $SAVER 5
[ "$STATUS" = 0 ] && pass "the new password ends the run" || fail "after the new password: $STATUS"
finish

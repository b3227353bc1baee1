# An idle watcher's lock while the settings window is open: "brightfolio /s" beside
# "brightfolio /c" covers the screen and locks it (the dialog, visible before, no
# longer shows and another client cannot take the keyboard); a second /s still ends
# at once; the password ends the run and leaves the settings window open, drawn and
# working: its OK still writes the settings and ends that program.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
write_password_record

value_of() { awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); print; exit }' "$CONF/tovan.INI"; }

"$BIN" /c & SETTINGS=$!; PIDS+=("$SETTINGS")
wait_for "Settings" 10 && pass "/c shows the settings dialog" || fail "no settings dialog"
wait_drawn "Settings" 10
GEOM=$(window_geometry "Settings")
# What the check below looks for can be seen: the dialog drawn on the screen.
region_drawn "$GEOM" && pass "the settings dialog shows ($GEOM)" || fail "the settings dialog is not drawn"

xdotool mousemove 5 5
"$BIN" /s 2>"$TMP/saver.err" & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 && pass "/s beside the settings window opens the saver" || fail "no saver window beside /c"
read -r sw sh <<<"$(screen_size | tr x ' ')"
# The run is up: its picture shows and it holds the keyboard.
wait_until '[ "$(pixel $((sw / 2)) $((sh / 2)))" = ff8000 ] && keyboard_held' 10
kill -0 "$SAVER" 2>/dev/null && pass "and keeps running" || fail "the saver ended at once"
region_drawn "$GEOM" && fail "the settings dialog still shows over the saver" \
  || pass "the settings dialog is covered"
read -r centre corner <<<"$(pixels $((sw / 2)) $((sh / 2)) 2 2)"
[ "$centre" = ff8000 ] && [ "$corner" = 000000 ] && pass "the picture on black fills the screen" \
  || fail "the screen shows $centre at its centre, $corner in a corner"
shot beside_settings_locked
"$XPROBE" keyboard-grabbable >/dev/null && fail "another client can take the keyboard" \
  || pass "the keyboard is held"

"$BIN" /s & SECOND=$!; PIDS+=("$SECOND")
wait_exit "$SECOND" 5
[ "$STATUS" = 0 ] && pass "a second /s ends at once" || fail "a second /s: $STATUS"
kill -0 "$SAVER" 2>/dev/null && pass "the first saver goes on" || fail "the first saver ended"

xdotool key shift
wait_for "Password Protection" 5 && pass "a key opens the password check" || fail "no password check"
wait_focus "Password Protection" 5
xdotool type --delay 30 "secret"
xdotool key Return
wait_exit "$SAVER" 5
[ "$STATUS" = 0 ] && pass "the right password ends the run" || fail "after the password: $STATUS"
[ -s "$TMP/saver.err" ] && fail "the saver said: $(head -c 300 "$TMP/saver.err")" || pass "nothing on standard error"

wait_until '[ "$(window_geometry "Settings")" = "$GEOM" ] && region_drawn "$GEOM"' 5  # shown again
kill -0 "$SETTINGS" 2>/dev/null && pass "the settings program is still running" || fail "the settings program ended"
[ "$(window_geometry "Settings")" = "$GEOM" ] && pass "its window is where it was" \
  || fail "the settings window is now at '$(window_geometry "Settings")', was $GEOM"
region_drawn "$GEOM" && pass "and drawn again" || fail "the settings window is not drawn after the run"
shot beside_settings_after

# "All" (box 17), then OK: the settings window still works.
click_in "Settings" $((210 + 5415 + 120)) $((330 + 465 + 127))
click_in "Settings" $((7440 + 1095 / 2)) $((480 + 375 / 2))
wait_exit "$SETTINGS" 5
[ "$STATUS" = 0 ] && pass "its OK ends the settings program" || fail "after OK: $STATUS"
[ "$(value_of Se016)" = "-1" ] && [ "$(value_of SeOption)" = " 99" ] \
  && pass "and writes the settings (Se016=-1, SeOption= 99)" \
  || fail "OK did not write: Se016='$(value_of Se016)' SeOption='$(value_of SeOption)'"
finish

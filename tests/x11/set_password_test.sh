# The set-password dialog and the about box in real windows, opened from the settings
# dialog: the caption keeps its trailing blank, Escape and a wrong current password
# change nothing, after the wrong one the focus is back in the first box, Enter in the
# last box stores the new password over a backup of the old, and the about box opens
# again after Enter closed it.
source "$(dirname "$0")/lib.sh"

write_ini "1" "DelayOption=2"
# The record: three empty reserved texts, the password "secret" scrambled with the
# data file's key, protection on (so the Set Password button is enabled).
printf '\x00\x00\x00\x00\x00\x00\x06\x00\x1d\x0a\x01\x05\x04\x18\x01\x00' > "$CONF/tovan.dat"
OLD=$(od -An -tx1 "$CONF/tovan.dat" | tr -d ' \n')

window_up() { "$XPROBE" mapped-windows 2>/dev/null | grep -q "$1"; }
wait_for() {  # wait_for "TITLE" SECONDS [gone]
  local n=$(( $2 * 10 ))
  for _ in $(seq 1 "$n"); do
    if [ "${3:-}" = gone ]; then window_up "$1" || return 0; else window_up "$1" && return 0; fi
    sleep 0.1
  done
  return 1
}
stored() { od -An -tx1 "$CONF/tovan.dat" | tr -d ' \n'; }
# Clicks the settings dialog's point (twips from its top left corner). Its Alt+S is
# shared by two buttons, so it only moves the focus between them.
click_settings() {  # click_settings X_TWIPS Y_TWIPS
  local w h x y dpi
  IFS='x+' read -r w h x y <<<"$(window_geometry "Settings")"
  # Qt lays forms out at Xft.dpi, or 96 without it.
  dpi=$(xrdb -query 2>/dev/null | awk '$1 == "Xft.dpi:" {print int($2); exit}')
  dpi=${dpi:-96}
  xdotool mousemove $((x + $1 * dpi / 1440)) $((y + $2 * dpi / 1440)) click 1
}
# The centres of its Set Password and About buttons.
open_set_password() {
  click_settings $((3945 + 1455 / 2)) $((6090 + 375 / 2))
  wait_for "Set Password" 5 || return 1
  # On a bare server the keyboard follows the pointer once a window above closes.
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "Set Password")"
  xdotool mousemove $((x + w / 2)) $((y + 8))
}
open_about() {
  click_settings $((7440 + 1095 / 2)) $((2085 + 375 / 2))
  wait_for "About  TOVAN" 5
}

"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog"
sleep 0.5

open_set_password && pass "Set Password opens its dialog" || fail "no set-password dialog"
id=$("$XPROBE" mapped-windows 2>/dev/null | awk '$3 == "Set" && $4 == "Password" {print $1; exit}')
[ -n "$id" ] && [ "$(xprop -id "$id" WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"$/\1/p')" = "Set Password " ] \
  && pass "the caption keeps its trailing blank" || fail "the caption is not 'Set Password '"
shot set_password
xdotool type --delay 30 "secret"
xdotool key Escape
wait_for "Set Password" 5 gone && pass "Escape closes it" || fail "Escape left it open"
[ "$(stored)" = "$OLD" ] && pass "Escape wrote nothing" || fail "Escape changed the data file"
[ -e "$CONF/tovandat.tmp" ] && fail "Escape took a backup" || pass "no backup after Escape"

# A wrong current password: refused with a message; the dialog stays.
open_set_password || fail "set-password dialog did not open again"
xdotool type --delay 30 "Secret"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Tab; xdotool type --delay 30 "abc"
xdotool key Return
wait_for "Brightfolio" 5 && pass "a wrong current password is refused with a message" || fail "no message"
shot wrong_current
xdotool key Return
sleep 0.5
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
  if open_about; then pass "About opens ($opening)"; else fail "no about box ($opening)"; fi
  shot "about_$opening"
  xdotool key Return
  wait_for "About  TOVAN" 5 gone && pass "Enter closes the about box" || fail "the about box stays"
done

kill -0 $P 2>/dev/null && pass "the settings dialog is still running" || fail "the program ended"

# The settings dialog's OK keeps the change and drops the backup; with its last window
# gone the program ends.
click_settings $((7440 + 1095 / 2)) $((480 + 375 / 2))
wait_exit $P 10
[ "$STATUS" = 0 ] && pass "the settings dialog's OK ends the program" || fail "after OK: $STATUS"
[ "$(stored)" = "00000000000003000f0d010100180100" ] && pass "the new password stays" \
  || fail "data file after OK: $(stored)"
[ -e "$CONF/tovandat.tmp" ] && fail "the backup outlived OK" || pass "OK dropped the backup"
finish

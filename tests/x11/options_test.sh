# The settings dialog in a real window: "brightfolio /c" shows it with its controls at
# their places, a second /c shows nothing more, "All" and OK write every effect key,
# Test starts a running saver while the dialog stays, and Cancel afterwards puts both
# settings files back byte for byte; a Test with no tovan1.exe to start says so. A
# settings file or a data file of random bytes, and a settings folder that cannot be
# written, each still open the dialog; in that folder each OK shows one message and
# the window stays. With a screen large enough it also shows the
# dialog at 192 DPI, twice the size. Screenshots: options_96, options_192,
# options_unwritable_ok.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=8"

windows_titled() { "$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
  '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t' | wc -l; }
# Presses a key in the window titled $1 once it has the keyboard: the pointer goes over
# it first (on a bare server the keyboard follows the pointer), and the window takes
# the focus it asks for when it maps.
key_in() {  # key_in TITLE KEY
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  [ -n "$w" ] && xdotool mousemove $((x + w / 2)) $((y + h / 4))
  wait_focus "$1" 5
  xdotool key "$2"
}
value_of() { awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); print; exit }' "$CONF/tovan.INI"; }

"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 && pass "/c shows the settings dialog" || fail "no settings dialog"
wait_drawn "Settings" 10
want="$(px 8970)x$(px 6930)"
read -r size _ <<<"$(window_geometry "Settings" | tr '+' ' ')"
[ "$size" = "$want" ] && pass "its size is its twips at $(dpi) DPI ($size)" || fail "size $size, not $want"
window_drawn "Settings" && pass "the dialog is drawn" || fail "the dialog is not drawn"
IFS='x+' read -r w h x y <<<"$(window_geometry "Settings")"
read -r sw sh <<<"$(screen_size | tr x ' ')"
[ $((x + w / 2 - sw / 2)) -ge -12 ] && [ $((x + w / 2 - sw / 2)) -le 12 ] && pass "centred on the screen" \
  || fail "not centred: $x,$y on $sw x $sh"
shot options_96
if [ -n "$(wm_name)" ]; then
  "$XPROBE" allowed-actions "Settings" | grep -qE 'MAXIMIZE|RESIZE' && fail "it can be maximised or resized" \
    || pass "no maximise, no resize"
fi
[ -e "$CONF/tovan.dat" ] && pass "opening created the data file" || fail "no tovan.dat after opening"

"$BIN" /c & Q=$!; PIDS+=("$Q")
wait_exit $Q 5
[ "$STATUS" = 0 ] && pass "a second /c ends at once" || fail "a second /c: $STATUS"
[ "$(windows_titled Settings)" = 1 ] && pass "and shows no second dialog" || fail "two settings dialogs"

# "All" (box 17) then OK.
click_box 5415 465
click_centre "Settings" 7440 480 1095 375
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "OK ends the program with status 0" || fail "after OK: $STATUS"
bad=""
for slot in $(seq 1 24); do
  [ "$(value_of "$(printf 'Se%03d' "$slot")")" = "-1" ] || bad="$bad $slot"
done
[ -z "$bad" ] && pass "\"All\" and OK enable slots 1 to 24" || fail "slots not written as -1:$bad"
[ "$(value_of Se000)" = " 0" ] && pass "slot 0 is written as ' 0'" || fail "Se000 is '$(value_of Se000)'"
[ "$(value_of SeOption)" = " 99" ] && pass "SeOption is written as ' 99'" || fail "SeOption is '$(value_of SeOption)'"

# Test, then Cancel: the test run is a second process with its own window, the dialog
# stays, and Cancel puts back both files.
cp "$CONF/tovan.INI" "$TMP/ini.before"; cp "$CONF/tovan.dat" "$TMP/dat.before"
"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog the second time"
wait_drawn "Settings" 10
click_in "Settings" $((3720 + 360 + 120)) $((3840 + 720 + 127))  # Ord_Rand_Opt
click_box 5400 840                                    # None
click_centre "Settings" 6840 4485 1695 495            # Test
wait_window 10 && pass "Test starts a running saver" || fail "no saver window after Test"
sleep 1  # a second of the test run, in which the dialog must stay
window_up "Settings" && pass "the settings dialog stays meanwhile" || fail "the dialog went"
kill -0 $P 2>/dev/null && pass "the dialog's process runs on" || fail "the dialog's process ended"
[ "$(value_of ImgOrder)" = " 2" ] && pass "the test run reads the settings written" \
  || fail "ImgOrder after Test: '$(value_of ImgOrder)'"
shot options_test_run
saver_id=$("$XPROBE" mapped-windows 2>/dev/null | awk '$3 == "Brightfolio" {print $1; exit}')
saver_pid=$(xprop -id "$saver_id" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
[ -n "$saver_pid" ] && [ "$saver_pid" != "$P" ] && PIDS+=("$saver_pid") && pass "the test run is a process of its own" \
  || fail "the test run's process: '$saver_pid'"
# Real pointer movement ends the test run.
for at in "200 200" "400 300" "600 400"; do xdotool mousemove $at; sleep 0.3; done  # moves apart, as a hand makes them
wait_for "Brightfolio" 10 gone && pass "the test run ends on pointer movement" || fail "the test run goes on"
wait_drawn "Settings" 5
click_centre "Settings" 7440 1080 1095 375  # Cancel
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "Cancel ends the program with status 0" || fail "after Cancel: $STATUS"
cmp -s "$CONF/tovan.INI" "$TMP/ini.before" && pass "Cancel puts tovan.INI back byte for byte" \
  || fail "tovan.INI differs after Cancel"
cmp -s "$CONF/tovan.dat" "$TMP/dat.before" && pass "Cancel puts tovan.dat back byte for byte" \
  || fail "tovan.dat differs after Cancel"

# Under a window manager its close is Cancel. The window asks for the close without a
# control menu, so that one that keeps to the hints (metacity) offers it too.
if [ -n "$(wm_name)" ]; then
  "$BIN" /c & P=$!; PIDS+=("$P")
  wait_for "Settings" 10 || fail "no settings dialog for the window manager's close"
  wait_drawn "Settings" 10
  click_in "Settings" 7000 3000  # on no control: the window takes the keyboard
  wait_focus "Settings" 5  # the window manager's alt+F4 closes the focused window
  "$XPROBE" allowed-actions "Settings" | grep -q CLOSE && pass "the window manager offers its close" \
    || fail "no close offered: $("$XPROBE" allowed-actions "Settings" | tr '\n' ' ')"
  xdotool key alt+F4
  wait_exit $P 5
  [ "$STATUS" = 0 ] && pass "the window manager's close cancels" || fail "after the window manager's close: $STATUS"
  [ "$STATUS" = running ] && { xdotool key Escape; wait_exit $P 5; }
  cmp -s "$CONF/tovan.INI" "$TMP/ini.before" && pass "and writes nothing" || fail "tovan.INI changed"
fi

# The Test button with no tovan1.exe to start: a message says so and the dialog
# stays. A copy of the program in a folder of its own finds none beside it.
mkdir -p "$TMP/alone"; cp "$BIN" "$TMP/alone/brightfolio"
PATH=/usr/bin:/bin "$TMP/alone/brightfolio" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog for the missing test program"
wait_drawn "Settings" 10
click_centre "Settings" 6840 4485 1695 495  # Test
wait_for "Brightfolio" 5 && pass "a test program that cannot start is reported" || fail "no message for tovan1.exe"
window_geometry "Brightfolio" | grep -q . && [ "$(windows_titled Settings)" = 1 ] \
  && pass "the dialog stays beside the message" || fail "the dialog went with the message"
key_in "Brightfolio" Return
wait_for "Brightfolio" 5 gone || fail "the message stays"
click_centre "Settings" 7440 1080 1095 375  # Cancel: what Test wrote goes back
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "and Cancel still ends with status 0" || fail "after Cancel: $STATUS"
cmp -s "$CONF/tovan.INI" "$TMP/ini.before" && pass "Cancel put tovan.INI back" || fail "tovan.INI differs"

# Installed, the program's tovan1.exe lies in its private folder, off the PATH (the
# layout the install test checks): Test starts the saver from there.
mkdir -p "$TMP/inst/bin" "$TMP/inst/lib/brightfolio"
cp "$BIN" "$TMP/inst/bin/brightfolio"
ln -s ../../bin/brightfolio "$TMP/inst/lib/brightfolio/tovan1.exe"
PATH=/usr/bin:/bin "$TMP/inst/bin/brightfolio" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog in the installed layout"
wait_drawn "Settings" 10
click_centre "Settings" 6840 4485 1695 495  # Test
wait_window 10 && pass "installed: Test starts a running saver" || fail "installed: no saver window after Test"
saver_id=$("$XPROBE" mapped-windows 2>/dev/null | awk '$3 == "Brightfolio" {print $1; exit}')
saver_pid=$(xprop -id "$saver_id" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
[ -n "$saver_pid" ] && PIDS+=("$saver_pid")
started=$(tr '\0' ' ' <"/proc/${saver_pid:-0}/cmdline" 2>/dev/null)
[ "${started%% *}" = "$TMP/inst/lib/brightfolio/tovan1.exe" ] \
  && pass "installed: the test run is lib/brightfolio/tovan1.exe" || fail "installed: the test run is '$started'"
for at in "200 200" "400 300" "600 400"; do xdotool mousemove $at; sleep 0.3; done  # moves apart, as a hand makes them
wait_for "Brightfolio" 10 gone || fail "installed: the test run goes on"
wait_drawn "Settings" 5
click_centre "Settings" 7440 1080 1095 375  # Cancel
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "installed: Cancel ends it with status 0" || fail "installed: after Cancel: $STATUS"

# Damaged settings files: each opens the dialog, and the other file survives.
good_ini() { write_ini "1" "DelayOption=8"; }
good_dat() { write_password_record; }
for damaged in tovan.INI tovan.dat; do
  good_ini; good_dat
  cp "$SRC/tests/fixtures/settings/random.${damaged#tovan.}" "$CONF/$damaged"
  other=tovan.dat; [ "$damaged" = tovan.dat ] && other=tovan.INI
  cp "$CONF/$other" "$TMP/other.before"
  "$BIN" /c & P=$!; PIDS+=("$P")
  wait_for "Settings" 10 && pass "a $damaged of random bytes opens the dialog" || fail "no dialog with a random $damaged"
  wait_drawn "Settings" 10
  window_drawn "Settings" || fail "not drawn with a random $damaged"
  if [ "$damaged" = tovan.INI ]; then
    click_centre "Settings" 7440 480 1095 375  # OK writes the settings over the damaged file
  else
    click_centre "Settings" 7440 1080 1095 375  # Cancel writes nothing
  fi
  wait_exit $P 5
  [ "$STATUS" = 0 ] && pass "and closes with status 0" || fail "a random $damaged: $STATUS"
  cmp -s "$CONF/$other" "$TMP/other.before" && pass "$other is kept" || fail "$other changed"
  if [ "$damaged" = tovan.INI ]; then
    # No effect key can be read from random bytes, so every effect is on.
    [ "$(value_of SeOption)" = " 99" ] && pass "OK wrote the settings into the damaged file" \
      || fail "SeOption after OK over random bytes: '$(value_of SeOption)'"
  fi
done

# A settings folder the program cannot write to (root writes anywhere, so the program
# runs as nobody then): the missing data file cannot be made and the message says so,
# then the dialog opens; Cancel leaves the folder as it was.
RO=$(mktemp -d); chmod 755 "$RO"
mkdir -p "$RO/config/brightfolio" "$RO/run"
cp "$CONF/tovan.INI" "$RO/config/brightfolio/tovan.INI"
as_other=()
if [ "$(id -u)" = 0 ]; then
  chown 65534:65534 "$RO/run"
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$RO/run"; chmod 555 "$RO/config/brightfolio"
"${as_other[@]}" env HOME="$RO" XDG_CONFIG_HOME="$RO/config" XDG_RUNTIME_DIR="$RO/run" "$BIN" /c & P=$!; PIDS+=("$P")
# As nobody, with a home it cannot write, the program starts slowly (no font cache
# kept): the waits here are long.
wait_for "Brightfolio" 30 && pass "an unwritable settings folder is reported" || fail "no message for the unwritable folder"
key_in "Brightfolio" Return
wait_for "Settings" 30 && pass "and the dialog opens all the same" || fail "no dialog in an unwritable folder"
wait_drawn "Settings" 10
click_centre "Settings" 7440 1080 1095 375  # Cancel
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "Cancel ends it with status 0" || fail "unwritable folder: $STATUS"
[ "$(ls "$RO/config/brightfolio")" = tovan.INI ] && cmp -s "$RO/config/brightfolio/tovan.INI" "$CONF/tovan.INI" \
  && pass "the folder is as it was" || fail "the unwritable folder changed: $(ls "$RO/config/brightfolio")"

# The same folder holding both files, as a user's settings made unwritable: the dialog
# opens without a word, and each OK shows one message (the settings and the password
# file fail for one reason) and leaves the window open with what could not be stored.
chmod 755 "$RO/config/brightfolio"
good_dat; cp "$CONF/tovan.dat" "$RO/config/brightfolio/tovan.dat"
# The files are the user's own (the data file readable by its owner alone).
[ "$(id -u)" = 0 ] && chown 65534:65534 "$RO/config/brightfolio"/*
chmod 555 "$RO/config/brightfolio"
"${as_other[@]}" env HOME="$RO" XDG_CONFIG_HOME="$RO/config" XDG_RUNTIME_DIR="$RO/run" "$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 30 || fail "no dialog in the unwritable folder with its files"
wait_drawn "Settings" 10
window_up "Brightfolio" && fail "opening over both files shows a message" || pass "opening over both files shows none"
for press in 1 2; do
  click_centre "Settings" 7440 480 1095 375  # OK
  if wait_for "Brightfolio" 5; then
    [ "$(windows_titled Brightfolio)" = 1 ] && pass "OK $press: one message" || fail "OK $press: $(windows_titled Brightfolio) messages at once"
    [ "$press" = 1 ] && shot options_unwritable_ok
    key_in "Brightfolio" Return
    wait_for "Brightfolio" 5 gone || fail "OK $press: the message stays"
    wait_for "Brightfolio" 2 && fail "OK $press: a second message after the first" \
      || pass "OK $press: no second message"
  else
    fail "OK $press: no message for settings that cannot be written"
  fi
  window_up "Settings" && pass "OK $press: the window stays open" || fail "OK $press: the window closed"
done
click_centre "Settings" 7440 1080 1095 375  # Cancel
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "Cancel then ends it with status 0" || fail "after the OKs in the unwritable folder: $STATUS"
cmp -s "$RO/config/brightfolio/tovan.INI" "$CONF/tovan.INI" && cmp -s "$RO/config/brightfolio/tovan.dat" "$CONF/tovan.dat" \
  && [ "$(ls "$RO/config/brightfolio" | wc -l)" = 2 ] && pass "and the folder is as it was" \
  || fail "the unwritable folder changed: $(ls "$RO/config/brightfolio")"
chmod 755 "$RO/config/brightfolio"; rm -rf "$RO"

# The same dialog at 192 DPI is twice the size, where the screen holds it.
read -r sw sh <<<"$(screen_size | tr x ' ')"
if [ "$sw" -ge 1240 ] && [ "$sh" -ge 980 ]; then
  QT_FONT_DPI=192 "$BIN" /c & P=$!; PIDS+=("$P")
  wait_for "Settings" 10 || fail "no settings dialog at 192 DPI"
  wait_drawn "Settings" 10
  read -r size _ <<<"$(window_geometry "Settings" | tr '+' ' ')"
  [ "$size" = "$(( (8970 * 192 + 720) / 1440 ))x$(( (6930 * 192 + 720) / 1440 ))" ] \
    && pass "at 192 DPI it is $size" || fail "at 192 DPI: $size"
  window_drawn "Settings" && pass "drawn at 192 DPI" || fail "not drawn at 192 DPI"
  shot options_192
  IFS='x+' read -r w h x y <<<"$(window_geometry "Settings")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  xdotool key Escape
  wait_exit $P 5
  [ "$STATUS" = 0 ] && pass "Escape cancels it" || fail "after Escape at 192 DPI: $STATUS"
else
  echo "note: a ${sw}x${sh} screen cannot hold the dialog at 192 DPI; not shown"
fi
finish

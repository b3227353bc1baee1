# Two monitors side by side (a nested X server with two Xinerama heads, inside the
# test's own server): while the saver runs, nothing of the desktop shows on either
# head - neither the root window's pattern nor another program's window on the
# second head - with and without password protection, bare and (in the
# window-manager pass) under the pass's window manager, inside the nested server. The
# black cover over the second head takes input as the saver does and is
# held by the same grab. A monitor added while the saver runs is covered, and its
# cover goes when the monitor is removed.
source "$(dirname "$0")/lib.sh"
command -v Xephyr >/dev/null || { echo "skip: Xephyr is not installed (xserver-xephyr)"; exit 77; }

# The nested server shows in a bare one of the test's own, on a free display number
# it picks itself.
own_display 1280x720x24 none
setpriv --pdeathsig TERM Xephyr -displayfd 3 -screen 800x600+0+0 -screen 800x600+800+0 +xinerama \
  -retro -noreset -nolisten tcp 3>"$TMP/nested" 2>"$TMP/xephyr.log" & PIDS+=($!)
N=""
wait_until 'read -r N <"$TMP/nested"' 10
if [ -z "$N" ]; then
  fail "the nested server did not start: $(tail -n 3 "$TMP/xephyr.log")"; finish
fi
export DISPLAY=":$N"
echo "nested server $DISPLAY: $(screen_size), $(xdpyinfo -ext XINERAMA | grep -c 'head #') heads"
HEAD1=800x600+0+0 HEAD2=800x600+800+0
# The saver's monitor is the primary one.
command -v xrandr >/dev/null && xrandr --output default --primary 2>/dev/null

# Solid red: whatever an effect does with it, its pixels have no green and no blue,
# while the root window's pattern and the programs' windows are white and grey.
convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25" "DelayOption=2
DelayFactor=2
SeOption=99"

# The share of the region's pixels that are the desktop (any green or blue), read from
# the screenshot FILE; the rectangles after it are left out (a password window).
desktop_share() {  # desktop_share FILE GEOMETRY [W H X Y]...
  local file=$1 geom=$2 masks=(); shift 2
  while [ $# -ge 4 ]; do
    masks+=(-draw "rectangle $3,$4 $(($3 + $1 - 1)),$(($4 + $2 - 1))"); shift 4
  done
  convert "$file" -fill black "${masks[@]}" -crop "$geom" +repage -channel GB -separate +channel \
    -evaluate-sequence max -threshold 16% -format '%[fx:mean]' info:
}
# True when the share is nothing at all.
none_of() { awk -v s="$1" 'BEGIN { exit !(s == 0) }'; }

# Screenshots over a few seconds of changes: sets SEEN to the worst share seen on
# each head, and keeps the last one as $1.png.
watch_heads() {  # watch_heads NAME [MASK...]
  local name=$1 worst1=0 worst2=0 s1 s2; shift
  for _ in 1 2 3 4 5 6 7 8; do
    grab "$TMP/heads.ppm"
    s1=$(desktop_share "$TMP/heads.ppm" "$HEAD1" "$@")
    s2=$(desktop_share "$TMP/heads.ppm" "$HEAD2" "$@")
    worst1=$(awk -v a="$worst1" -v b="$s1" 'BEGIN { print (b > a ? b : a) }')
    worst2=$(awk -v a="$worst2" -v b="$s2" 'BEGIN { print (b > a ? b : a) }')
    sleep 0.5  # the samples spread over the changes
  done
  convert "$TMP/heads.ppm" "$TMP/$name.png"
  SEEN="$worst1 $worst2"
}

windows_titled() { "$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
  '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t { print $2 }'; }

# Waits until the saver's window and the cover of the second head are up.
wait_saver() {
  wait_until '[ -n "$(windows_titled Brightfolio)" ] && windows_titled "Brightfolio cover" | grep -qx "$HEAD2"' 10
}
# Both heads show nothing of the desktop in a screenshot.
covered() {
  grab "$TMP/heads.ppm"
  none_of "$(desktop_share "$TMP/heads.ppm" "$HEAD1")" && none_of "$(desktop_share "$TMP/heads.ppm" "$HEAD2")"
}

run_pass() {  # run_pass WM ("none" or a window manager's command)
  local wm=$1 tag=$1 SAVER seen
  [ "$wm" = none ] || start_wm "$wm"
  # Another program's window on the second head, one on the first.
  xlogo -geometry 300x300+1150+150 >/dev/null 2>&1 & LOGO=$!; PIDS+=("$LOGO")
  xmessage -geometry +100+100 "the desktop" >/dev/null 2>&1 & MSG=$!; PIDS+=("$MSG")
  wait_until '[ -n "$(windows_titled xlogo)" ] && [ -n "$(windows_titled xmessage)" ]' 5
  xdotool mousemove 400 300
  # Both drawn: the desktop shows on each head.
  wait_until 'grab "$TMP/desk.ppm"; ! none_of "$(desktop_share "$TMP/desk.ppm" "$HEAD1")" \
    && ! none_of "$(desktop_share "$TMP/desk.ppm" "$HEAD2")"' 5
  grab "$TMP/desk.ppm"
  convert "$TMP/desk.ppm" "$TMP/two-heads-desktop-$tag.png"
  local d1 d2
  d1=$(desktop_share "$TMP/desk.ppm" "$HEAD1"); d2=$(desktop_share "$TMP/desk.ppm" "$HEAD2")
  none_of "$d1" || none_of "$d2" || pass "$tag: before the saver the desktop shows on both heads ($d1, $d2)"
  none_of "$d1" && fail "$tag: the check sees no desktop on head 1"
  none_of "$d2" && fail "$tag: the check sees no desktop on head 2"

  # --- Without protection.
  rm -f "$CONF/tovan.dat"
  "$BIN" /s 2>"$TMP/open.err" & SAVER=$!; PIDS+=("$SAVER")
  wait_saver && pass "$tag: the saver on head 1, a cover on head 2" \
    || fail "$tag: saver or cover missing: $("$XPROBE" mapped-windows | tr '\n' ';')"
  wait_until covered 5  # drawn
  watch_heads "two-heads-$tag"
  read -r s1 s2 <<<"$SEEN"
  none_of "$s1" && none_of "$s2" && pass "$tag: nothing of the desktop on either head during changes" \
    || fail "$tag: the desktop shows: head 1 $s1, head 2 $s2 (two-heads-$tag.png)"
  # What is done over the cover counts as done over the saver.
  xdotool mousemove 1200 300 sleep 0.1 mousemove 1300 350  # two moves apart, as a hand makes them
  wait_exit "$SAVER" 5
  [ "$STATUS" = 0 ] && pass "$tag: pointer movement over head 2 ends the run (status 0)" \
    || { fail "$tag: after movement over head 2: $STATUS"; kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 5; }
  [ -z "$(windows_titled "Brightfolio cover")" ] && pass "$tag: the cover goes with the saver" \
    || fail "$tag: a cover stays after the run"
  [ -s "$TMP/open.err" ] && fail "$tag: the saver said: $(head -c 300 "$TMP/open.err")"

  # --- With protection.
  write_password_record
  xdotool mousemove 400 300
  "$BIN" /s 2>"$TMP/prot.err" & SAVER=$!; PIDS+=("$SAVER")
  wait_saver && pass "$tag protected: the saver on head 1, a cover on head 2" \
    || fail "$tag protected: saver or cover missing: $("$XPROBE" mapped-windows | tr '\n' ';')"
  wait_until 'covered && keyboard_held && pointer_held' 10  # drawn and holding the input
  watch_heads "two-heads-protected-$tag"
  read -r s1 s2 <<<"$SEEN"
  none_of "$s1" && none_of "$s2" && pass "$tag protected: nothing of the desktop on either head" \
    || fail "$tag protected: the desktop shows: head 1 $s1, head 2 $s2"
  "$XPROBE" keyboard-grabbable >/dev/null && fail "$tag protected: the keyboard is free" \
    || pass "$tag protected: the keyboard is held"
  "$XPROBE" pointer-grabbable >/dev/null && fail "$tag protected: the pointer is free" \
    || pass "$tag protected: the pointer is held"
  # A click on head 2 asks for the password; the rest stays covered meanwhile.
  xdotool mousemove 1200 300 click 1
  wait_for "Password Protection" 5 && pass "$tag protected: a click over head 2 asks for the password" \
    || fail "$tag protected: no password check after a click over head 2"
  local g w h x y
  g=$(window_geometry "Password Protection")
  IFS='x+' read -r w h x y <<<"${g:-0x0+0+0}"
  # Under a window manager its frame is drawn too: leave some room around the window.
  watch_heads "two-heads-password-$tag" $((w + 60)) $((h + 60)) $((x - 30)) $((y - 40))
  read -r s1 s2 <<<"$SEEN"
  none_of "$s1" && none_of "$s2" && pass "$tag protected: beside the password window nothing of the desktop shows" \
    || fail "$tag protected: beside the password window the desktop shows: $s1, $s2"
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$SAVER" 5
  [ "$STATUS" = 0 ] && pass "$tag protected: the password ends it" \
    || { fail "$tag protected: after the password: $STATUS"; kill -9 "$SAVER" 2>/dev/null; }
  [ -s "$TMP/prot.err" ] && fail "$tag protected: the saver said: $(head -c 300 "$TMP/prot.err")"

  kill "$LOGO" "$MSG" 2>/dev/null
  wait "$LOGO" "$MSG" 2>/dev/null
  return 0
}

# A monitor coming and going while the saver runs (Xephyr cannot add a head: RandR's
# monitor list can, which is what a desktop hears when one is plugged in).
monitors_pass() {
  rm -f "$CONF/tovan.dat"
  xdotool mousemove 400 300
  "$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
  wait_saver || fail "monitors: no saver"
  wait_until covered 5  # drawn
  # The second head as a monitor of its own: it stays covered, the saver stays.
  xrandr --setmonitor right 800/212x600/159+800+0 none 2>/dev/null
  sleep 1  # the saver's time to hear of the monitor: nothing may change
  watch_heads two-heads-monitor-added
  read -r s1 s2 <<<"$SEEN"
  none_of "$s1" && none_of "$s2" && windows_titled Brightfolio | grep -qx "$HEAD1" \
    && pass "monitors: the second head made a monitor stays covered, the saver on head 1" \
    || fail "monitors: after the monitor came: $s1 $s2, $("$XPROBE" mapped-windows | tr '\n' ';')"
  # One more monitor beyond the heads: a cover comes for it, and goes with it.
  xrandr --setmonitor beyond 800/212x600/159+1600+0 none 2>/dev/null
  local found=""
  wait_until 'windows_titled "Brightfolio cover" | grep -qx "800x600+1600+0"' 3 && found=1
  [ -n "$found" ] && pass "monitors: a monitor added while running is covered" \
    || fail "monitors: no cover on the added monitor: $("$XPROBE" mapped-windows | tr '\n' ';')"
  xrandr --delmonitor beyond 2>/dev/null
  xrandr --delmonitor right 2>/dev/null
  local gone=""
  wait_until '! windows_titled "Brightfolio cover" | grep -qx "800x600+1600+0"' 3 && gone=1
  [ -n "$gone" ] && pass "monitors: its cover goes when it is removed" || fail "monitors: the cover stays"
  watch_heads two-heads-monitors-removed
  read -r s1 s2 <<<"$SEEN"
  none_of "$s1" && none_of "$s2" && pass "monitors: both heads still covered after the removals" \
    || fail "monitors: after the removals the desktop shows: $s1 $s2"
  kill -0 "$SAVER" 2>/dev/null && pass "monitors: the saver runs on" || fail "monitors: the saver ended"
  kill -TERM "$SAVER"; wait_exit "$SAVER" 5
  [ "$STATUS" = 0 ] || fail "monitors: status after SIGTERM: $STATUS"
}

if [ -n "$TEST_WM" ]; then
  run_pass "$TEST_WM"
else
  run_pass none
  if command -v xrandr >/dev/null; then monitors_pass
  else echo "xrandr is not installed (x11-xserver-utils): monitors coming and going left out"; fi
fi
finish

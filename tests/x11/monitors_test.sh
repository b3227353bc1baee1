# Pictures on every monitor: a server with two monitors (two RandR monitors on one
# Xvfb screen, and Xephyr's two Xinerama heads), bare and under the pass's window
# manager. Within 3 s of the start both monitors show a picture; in random order,
# whenever both are at rest, they show different pictures; a 1-pixel move of the
# pointer on the second monitor ends the run. Protected: the second monitor's
# slideshow killed (SIGKILL) leaves no desktop pixel on either monitor in screenshots
# every 100 ms for 3 s, the first monitor's picture goes on changing and the second's
# slideshow comes back; the password window opens on the monitor the pointer is on,
# and the password ends the run with status 0 and no process left. A monitor added
# while running shows pictures within 3 s; removed, its slideshow is gone. With the
# single-monitor key set, the second monitor stays black.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
command -v xrandr >/dev/null || { echo "skip: xrandr is not installed (x11-xserver-utils)"; exit 77; }
ulimit -c 0

W=800 H=600  # each monitor
M1="${W}x${H}+0+0" M2="${W}x${H}+${W}+0"

# Pictures of pure red in six strengths (no green, no blue: the desktop's check sees
# none of them), each told apart by its red.
for i in 1 2 3 4 5 6; do
  convert -size 640x480 "xc:rgb($((255 - (i - 1) * 30)),0,0)" BMP3:"$TMP/images/P$i.BMP"
done

# The red of each monitor's centre in one screenshot ("0" is black): sets C1 C2.
centres() {
  grab "$TMP/.c.ppm" || { C1=x C2=y; return; }
  read -r C1 C2 <<<"$(convert "$TMP/.c.ppm" -format "%[fx:int(255*p{$((W / 2)),$((H / 2))}.r)] %[fx:int(255*p{$((W + W / 2)),$((H / 2))}.r)]" info: 2>/dev/null)"
}
both_show() { centres; [ "${C1:-0}" -gt 0 ] && [ "${C2:-0}" -gt 0 ]; }
# A moment where both are at rest: the same on two screenshots 250 ms apart. Sets
# REST1 REST2.
at_rest() {
  local a1 a2
  centres; a1=$C1 a2=$C2
  sleep 0.25  # a moment in which a picture at rest does not change
  centres
  [ "$a1" = "$C1" ] && [ "$a2" = "$C2" ] && [ "$C1" -gt 0 ] && [ "$C2" -gt 0 ] || return 1
  REST1=$C1 REST2=$C2
}

# Two RandR monitors on one screen: the left one the primary.
two_monitors() {  # two_monitors WM
  pass_display $((2 * W))x${H}x24 "$1"
  xrandr --output screen --primary 2>/dev/null
  xrandr --setmonitor left "$W/212x$H/159+0+0" screen 2>/dev/null
  xrandr --setmonitor right "$W/212x$H/159+$W+0" none 2>/dev/null
  [ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] || fail "the server has no two monitors: $(xrandr --listmonitors | tr '\n' ';')"
}

# Xephyr's two heads inside a bare server of the test's own.
two_heads() {  # two_heads WM
  pass_display 1280x720x24 none
  : >"$TMP/nested"
  setpriv --pdeathsig TERM Xephyr -displayfd 3 -screen ${W}x${H}+0+0 -screen ${W}x${H}+${W}+0 +xinerama \
    -retro -noreset -nolisten tcp 3>"$TMP/nested" 2>"$TMP/xephyr.log" & PIDS+=($!)
  local n=""
  wait_until 'read -r n <"$TMP/nested"' 10
  [ -n "$n" ] || { fail "the nested server did not start: $(tail -n 3 "$TMP/xephyr.log")"; return 1; }
  export DISPLAY=":$n"
  xrandr --output default --primary 2>/dev/null
  [ "$1" = none ] || start_wm "$1"
}

# An unprotected run in random order: pictures on both within 3 s, different ones at
# rest, a 1-pixel move on the second monitor ends it.
open_pass() {  # open_pass TAG
  local tag=$1 t0 seen=0 differ=0 same=0
  rm -f "$CONF/tovan.dat"
  write_ini "1" "DelayOption=1
ImgOrder=2"
  # The pointer on the second monitor, beside its picture (a picture moving under it
  # would make its first movement there a new start, by the rules).
  xdotool mousemove $((W + 20)) 20
  t0=$(now_ms)
  "$BIN" /s 2>"$TMP/open.err" & local run=$!; PIDS+=("$run")
  wait_until both_show 3 && seen=1
  [ "$seen" = 1 ] && pass "$tag: both monitors show a picture $(( $(now_ms) - t0 )) ms after the start" \
    || { fail "$tag: within 3 s: monitor 1 $C1, monitor 2 $C2 (red at the centres)"; shot "monitors-open-$tag"; }
  for _ in $(seq 1 12); do
    if at_rest; then
      [ "$REST1" != "$REST2" ] && differ=$((differ + 1)) || same=$((same + 1))
      [ $((differ + same)) -ge 4 ] && break
    fi
    sleep 0.2  # lets the pictures change before the next look
  done
  [ "$same" = 0 ] && [ "$differ" -gt 0 ] && pass "$tag: at rest the monitors show different pictures ($differ of $differ moments)" \
    || fail "$tag: at rest the same picture on both $same times of $((differ + same))"
  xdotool mousemove_relative 1 0
  wait_exit "$run" 5
  [ "$STATUS" = 0 ] && pass "$tag: a 1-pixel move on the second monitor ends the run" \
    || { fail "$tag: after the move on monitor 2: $STATUS"; kill -9 "$run" 2>/dev/null; wait_exit "$run" 2; }
  [ -s "$TMP/open.err" ] && fail "$tag: the program said: $(head -c 300 "$TMP/open.err")"
  return 0
}

# The slideshow drawing on the monitor whose cover is at GEOMETRY.
slideshow_on() {  # slideshow_on RUN GEOMETRY
  local p
  for p in $(pgrep -P "$1"); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- "--window-id" || continue
    local id
    id=$(tr '\0' '\n' <"/proc/$p/cmdline" | awk 'prev == "--window-id" { print; exit } { prev = $0 }')
    [ "$("$XPROBE" mapped-windows 2>/dev/null | awk -v w="$(printf '0x%x' "$id")" '$1 == w { print $2 }')" = "$2" ] \
      && { echo "$p"; return 0; }
  done
  return 1
}

# A protected run over the desktop, alphabetical order.
locked_pass() {  # locked_pass TAG
  local tag=$1 old new changes=0 last="" c
  start_desktop 60
  look "monitors-desktop-$tag"
  [ "$SEEN_DESKTOP" -gt 0 ] && pass "$tag: without the saver the desktop shows ($SEEN_DESKTOP pixels)" \
    || fail "$tag: the check sees no desktop"
  write_ini "1" "DelayOption=1"
  write_password_record
  xdotool mousemove 5 5
  "$BIN" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
  wait_until both_show 3 && pass "$tag protected: both monitors show a picture" \
    || fail "$tag protected: within 3 s: monitor 1 $C1, monitor 2 $C2"
  old=$(slideshow_on "$RUN" "$M2")
  [ -n "$old" ] || { fail "$tag protected: no slideshow on monitor 2: $(pgrep -P "$RUN" | tr '\n' ' ')"; }
  [ -n "$old" ] && kill -KILL "$old"
  KILLS=$((KILLS + 1))
  "$XPROBE" watch-desktop 3000 100 "$TMP/.kill" >"$TMP/kill.samples" & local watcher=$!
  # Meanwhile the first monitor's picture: it goes on changing.
  while kill -0 "$watcher" 2>/dev/null; do
    centres
    [ -n "$last" ] && [ "$C1" != "$last" ] && changes=$((changes + 1))
    last=$C1
    sleep 0.15  # the look's pace while the watch runs
  done
  wait "$watcher"
  WORST=$(awk '$1 == "worst" { print $2 }' "$TMP/kill.samples")
  local n; n=$(samples_in "$TMP/kill.samples"); SHOTS=$((SHOTS + n)); DESKTOP_SEEN=$((DESKTOP_SEEN + WORST))
  [ "$WORST" = 0 ] && pass "$tag protected: slideshow 2 killed: no desktop pixel in $n screenshots over 3 s" \
    || { fail "$tag protected: $WORST desktop pixels in the worst screenshot after the kill"; convert "$TMP/.kill-worst.ppm" "$TMP/monitors-kill-$tag.png"; }
  [ "$changes" -gt 0 ] && pass "$tag protected: monitor 1 changed $changes times meanwhile" \
    || fail "$tag protected: monitor 1 did not change after monitor 2's slideshow died"
  new=$(slideshow_on "$RUN" "$M2")
  [ -n "$new" ] && [ "$new" != "$old" ] && wait_until both_show 3 && pass "$tag protected: monitor 2's slideshow is back ($new)" \
    || fail "$tag protected: monitor 2's slideshow is not back (was $old, now ${new:-none}, centres $C1 $C2)"
  # The password window opens where the pointer is.
  xdotool mousemove $((W + 200)) 300
  xdotool key shift
  if wait_for "Password Protection" 5; then
    local g w h x y
    g=$(window_geometry "Password Protection")
    IFS='x+' read -r w h x y <<<"$g"
    [ "$x" -ge "$W" ] && pass "$tag protected: the password window opens on monitor 2, where the pointer is ($g)" \
      || fail "$tag protected: the password window at $g, the pointer on monitor 2"
  else
    fail "$tag protected: no password window"
  fi
  wait_focus "Password Protection" 5
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$RUN" 5
  [ "$STATUS" = 0 ] && pass "$tag protected: the password ends the run with status 0" \
    || { fail "$tag protected: status after the password: $STATUS"; kill -KILL "$RUN" 2>/dev/null; }
  local left; left=$(program_processes)
  [ -z "$left" ] && pass "$tag protected: no process of the program is left" || fail "$tag protected: processes left: $left"
  kill "$DESKTOP" "$WATCH" 2>/dev/null
}

# A monitor added while the run goes on shows pictures; removed, its slideshow goes.
# Protected: started on one monitor, the second added and removed. Unprotected:
# started on two, the second removed and added again.
hotplug_pass() {  # hotplug_pass TAG PROTECTED(0/1)
  local tag=$1 run p2=""
  write_ini "1" "DelayOption=1"
  if [ "$2" = 1 ]; then
    write_password_record
    xrandr --delmonitor right 2>/dev/null
  else
    rm -f "$CONF/tovan.dat"
  fi
  "$BIN" /s 2>>"$TMP/run.err" & run=$!; PIDS+=("$run")
  wait_until 'centres; [ "${C1:-0}" -gt 0 ]' 3 || fail "$tag: no picture on monitor 1"
  if [ "$2" = 1 ]; then
    [ "${C2:-0}" = 0 ] || fail "$tag: the second half shows a picture before it is a monitor ($C2)"
    xrandr --setmonitor right "$W/212x$H/159+$W+0" none 2>/dev/null
    wait_until both_show 3 && pass "$tag: a monitor added while running shows pictures within 3 s" \
      || fail "$tag: the added monitor: centre $C2"
  fi
  wait_until 'p2=$(slideshow_on "$run" "$M2")' 3 || fail "$tag: no slideshow process for monitor 2"
  xrandr --delmonitor right 2>/dev/null
  if [ -n "$p2" ]; then
    wait_until "! kill -0 $p2 2>/dev/null" 3 && pass "$tag: removed, its slideshow process ($p2) is gone" \
      || fail "$tag: the removed monitor's slideshow ($p2) still runs"
  fi
  if [ "$2" = 0 ]; then
    xrandr --setmonitor right "$W/212x$H/159+$W+0" none 2>/dev/null
    wait_until both_show 3 && pass "$tag: a monitor added while running shows pictures within 3 s" \
      || fail "$tag: the added monitor: centre $C2"
  fi
  kill -0 "$run" 2>/dev/null && pass "$tag: the run goes on" || fail "$tag: the run ended"
  kill -TERM "$run"; wait_exit "$run" 5
  [ "$STATUS" = 0 ] && pass "$tag: SIGTERM ends the run (status 0)" || fail "$tag: status after SIGTERM: $STATUS"
  local left; left=$(program_processes)
  [ -z "$left" ] && pass "$tag: no process left after SIGTERM" || fail "$tag: processes left after SIGTERM: $left"
  xrandr --setmonitor right "$W/212x$H/159+$W+0" none 2>/dev/null
}

# The single-monitor key: the second monitor stays black.
single_pass() {  # single_pass TAG PROTECTED(0/1)
  local tag=$1 run black=1
  write_ini "1" "DelayOption=1
AllMonitors=0"
  if [ "$2" = 1 ]; then write_password_record; else rm -f "$CONF/tovan.dat"; fi
  "$BIN" /s 2>>"$TMP/run.err" & run=$!; PIDS+=("$run")
  wait_until 'centres; [ "${C1:-0}" -gt 0 ]' 3 || fail "$tag: no picture on monitor 1"
  for _ in 1 2 3 4 5 6; do centres; [ "${C2:-1}" = 0 ] || black=0; sleep 0.25; done  # 1.5 s it must stay black
  [ "$black" = 1 ] && pass "$tag: with AllMonitors=0 the second monitor stays black" \
    || fail "$tag: with AllMonitors=0 the second monitor shows $C2"
  kill -TERM "$run"; wait_exit "$run" 5
  [ "$STATUS" = 0 ] || fail "$tag: status after SIGTERM: $STATUS"
}

# Unprotected with nothing to show: the failure is said once (not once per monitor),
# and answering it ends the run, as on one monitor.
empty_pass() {  # empty_pass TAG
  local tag=$1 run boxes
  rm -f "$CONF/tovan.dat"
  mkdir -p "$TMP/empty"
  write_ini "1" "DelayOption=1"
  sed -i "s|^ImgDir=.*|ImgDir=$TMP/empty/|" "$CONF/tovan.INI"
  "$BIN" /s 2>>"$TMP/run.err" & run=$!; PIDS+=("$run")
  boxes() { "$XPROBE" mapped-windows 2>/dev/null | awk '$3 == "Brightfolio" && $2 !~ /^800x600/' | wc -l; }
  wait_until '[ "$(boxes)" -ge 1 ]' 5 || fail "$tag: no message with nothing to show"
  sleep 0.5  # a moment in which a second monitor's box would come
  boxes=$(boxes)
  [ "$boxes" = 1 ] && pass "$tag: nothing to show is said once" || fail "$tag: $boxes boxes for nothing to show"
  xdotool key Return
  wait_exit "$run" 5
  [ "$STATUS" = 0 ] && pass "$tag: answered, the run ends (status 0)" \
    || { fail "$tag: after the answer: $STATUS"; kill -9 "$run" 2>/dev/null; }
}

for wm in ${TEST_WM:-none}; do
  tag=${wm/none/bare}
  two_monitors "$wm"
  open_pass "randr-$tag"
  locked_pass "randr-$tag"
  hotplug_pass "randr-$tag protected" 1
  hotplug_pass "randr-$tag" 0
  single_pass "randr-$tag protected" 1
  single_pass "randr-$tag" 0
  empty_pass "randr-$tag nothing to show"
  end_display
  if [ -z "${SKIP_XEPHYR:-}" ] && command -v Xephyr >/dev/null; then
    two_heads "$wm" && { open_pass "xephyr-$tag"; locked_pass "xephyr-$tag"; }
    end_display
  else
    echo "Xephyr is not installed (xserver-xephyr) or SKIP_XEPHYR is set: its two heads left out"
  fi
done
figures
finish

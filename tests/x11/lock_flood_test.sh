# A slideshow that floods its guard cannot jam the lock. The guard is started as the
# saver starts it, with a stand-in slideshow (the probe, through a script) that (a)
# fills its socket once with a 4 MiB send buffer of notes, (b) sends a message note
# every 10 ms without waiting for the answers. With each, over the desktop: nothing but
# the black cover shows (no desktop, no box of the flood's), a key opens the password check within a few seconds, and the password ends
# the run with status 0. The figures: bytes sent at once, the guard's CPU time from the
# flood to the check, how long the check took to open, the slideshows replaced.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0
OPEN_WITHIN=8  # seconds from the key to the password check

guard_cpu_ms() {  # utime + stime of PID, in ms
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "/proc/$1/stat" 2>/dev/null
}

flood_run() {  # flood_run MODE
  local mode=$1 tag="$1 ${TEST_WM:-bare}" err=$TMP/guard-$1.err stand_in=$TMP/slideshow-$1
  printf '#!/bin/sh\nexec "%s" flood-slideshow %s 60 "$@"\n' "$XPROBE" "$mode" >"$stand_in"
  chmod +x "$stand_in"
  write_ini "1" "DelayOption=30"
  : >"$err"
  printf secret >"$TMP/password"
  local t_start
  t_start=$(now_ms)
  "$GUARD" --slideshow "$stand_in" --settings "$CONF" --password-fd 3 3<"$TMP/password" 2>"$err" &
  RUN=$!; PIDS+=("$RUN")
  wait_until '! "$XPROBE" keyboard-grabbable >/dev/null 2>&1' 10 || fail "$tag: the guard took no grab"
  wait_until "grep -q '^flood-slideshow' '$err'" 10 || fail "$tag: the stand-in did not start"
  # The flood under way: what shows, and a key at once.
  look "flood-$mode"
  # Anything but the black cover counts: the desktop, or a box of the flood's.
  [ "$SEEN_DESKTOP" = 0 ] && pass "$tag: only the black cover shows during the flood" \
    || fail "$tag: $SEEN_DESKTOP pixels of the desktop or a box during the flood (flood-$mode.png)"
  local t0 opened=-1 cpu sent killed
  t0=$(now_ms)
  xdotool key shift  # wakes the check, typing nothing
  wait_for "Password Protection" "$OPEN_WITHIN" && opened=$(( $(now_ms) - t0 ))
  cpu=$(guard_cpu_ms "$RUN")
  sent=$(grep -m1 'bytes sent at once' "$err" | awk '{ print $2 }')
  killed=$(grep -c 'ended with signal 9' "$err")
  echo "figures: $tag: guard CPU $cpu ms in the $(( $(now_ms) - t_start )) ms since its start," \
    "password check open $opened ms after the key (-1: not within $OPEN_WITHIN s)," \
    "slideshows killed $killed${sent:+, $sent bytes sent at once}"
  if [ "$opened" -lt 0 ]; then
    fail "$tag: no password check within $OPEN_WITHIN s of the key (guard CPU $cpu ms)"
    local kids
    kids=$(pgrep -P "$RUN")
    kill -KILL "$RUN" $kids 2>/dev/null
    wait_exit "$RUN" 5
    return
  fi
  pass "$tag: the password check opens ${opened} ms after the key"
  local kids k left=""
  kids=$(pgrep -P "$RUN")
  wait_focus "Password Protection" 5
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$RUN" 5
  [ "$STATUS" = 0 ] && pass "$tag: the password ends the run with status 0" \
    || { fail "$tag: status after the password: $STATUS"; kill -KILL "$RUN" 2>/dev/null; }
  for k in $kids; do kill -0 "$k" 2>/dev/null && left="$left $k"; done
  [ -z "$left" ] && pass "$tag: no slideshow left" || fail "$tag: slideshows left:$left"
}

own_display 1280x720x24
start_desktop 60
flood_run burst
flood_run messages
kill "$WATCH" "$DESKTOP" 2>/dev/null
finish

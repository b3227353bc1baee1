# Another program of the user's goes for the keyboard of a protected run, on a bare
# server and under a window manager (openbox and metacity on the window-manager
# pass): it unmaps every cover and grabs the keyboard at once (600 tries); it unmaps
# them in a loop and gives the focus to its own window while the user types (no key
# may reach that window); it sends the right password as made-up key events
# (SendEvent: the run must not end; typed, the same password ends it); and it holds
# the keyboard when the run starts (the screen is covered all the same, the run says
# so, and no activity ends it; once the keyboard is free the run is locked as any).
# BF_LOCK_ROWS picks rows (for a run against another build).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0
ROWS=${BF_LOCK_ROWS:-unmap-grab unmap-focus send-keys held-at-start}
has_row() { [[ " $ROWS " == *" $1 "* ]]; }

close_check() {  # close_check WHAT
  if window_up "Password Protection"; then
    xdotool key alt+c
    wait_for "Password Protection" 3 gone || fail "$1: the check did not close"
  fi
}

grab_pass() {  # grab_pass WM
  local wm=$1 tag=${1/none/bare} before won got
  pass_display 1280x720x24 "$wm"
  start_desktop 120
  start_run
  if has_row unmap-grab; then
    attack "$TMP/ug.att" unmap-grab 600 2 0
    watch "unmap-grab-$tag" 1
    wait "$ATTACK"
    won=$(attacks_won "$TMP/ug.att")
    GRABS_TRIED=$((GRABS_TRIED + $(attacks_done "$TMP/ug.att"))); GRABS_WON=$((GRABS_WON + won))
    wait_until screen_clean 2 || true
    look "unmap-grab-after-$tag"
    row "$tag unmap-grab" "$(attacks_done "$TMP/ug.att")" "$(samples_in "$TMP/unmap-grab-$tag.samples")" \
      "during $WORST, after $SEEN_DESKTOP" "during $(frames_seen "$TMP/unmap-grab-$tag.samples")" "$won"
    [ "$won" = 0 ] && pass "$tag unmap-grab: no foreign grab won" || fail "$tag unmap-grab: $won foreign grabs won"
    [ "$SEEN_DESKTOP" = 0 ] && pass "$tag unmap-grab: covered again" || fail "$tag unmap-grab: $SEEN_DESKTOP desktop pixels after"
  fi
  if has_row unmap-focus; then
    before=$(keys_elsewhere | awk '{ print $2 + 0 }')
    attack "$TMP/uf.att" unmap-focus 300 5 0 xprobe-watch
    xdotool type --delay 50 "abcdefghijklmnop"
    wait "$ATTACK"
    sleep 0.3  # the watcher's moment to count a key that got through
    got=$(( $(keys_elsewhere | awk '{ print $2 + 0 }') - before ))
    wait_until screen_clean 2 || true
    look "unmap-focus-after-$tag"
    row "$tag unmap-focus" "$(attacks_done "$TMP/uf.att") (16 keys typed)" 1 "after $SEEN_DESKTOP" "-" "keys elsewhere $got"
    [ "$got" = 0 ] && pass "$tag unmap-focus: no typed key reached the other window" \
      || fail "$tag unmap-focus: $got of 16 typed keys reached the other window"
    [ "$SEEN_DESKTOP" = 0 ] || fail "$tag unmap-focus: $SEEN_DESKTOP desktop pixels after"
    close_check "$tag unmap-focus"
  fi
  if has_row send-keys && kill -0 "$RUN" 2>/dev/null; then
    xdotool key shift  # wakes the check, typing nothing: the password sent is all it holds
    wait_for "Password Protection" 5 || fail "$tag send-keys: no password check"
    wait_focus "Password Protection" 5
    attack "$TMP/sk.att" send-keys 1 0 0 "Password Protection" secret
    wait "$ATTACK"
    wait_exit "$RUN" 2
    row "$tag send-keys" "$(attacks_done "$TMP/sk.att") (7 keys sent)" - - - "run after: $STATUS"
    [ "$STATUS" = running ] && pass "$tag send-keys: the password sent as events does not end the run" \
      || fail "$tag send-keys: the password sent as events ended the run (status $STATUS)"
    close_check "$tag send-keys"
  fi
  if kill -0 "$RUN" 2>/dev/null; then
    try_grabs 3
    [ "$GRABBED" = 0 ] && pass "$tag: still held" || fail "$tag: $GRABBED foreign grabs won"
    end_with_password "$tag"
  fi

  if has_row held-at-start; then
    # Another program has the keyboard when the run starts, for three seconds.
    attack "$TMP/hold.att" hold-keyboard 1 0 3000
    wait_until "grep -q '^won 1' '$TMP/hold.att'" 3 || fail "$tag held-at-start: the holder got no keyboard"
    convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
    "$BIN" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
    wait_until '[ -n "$(message_box)" ]' 8 && pass "$tag held-at-start: the run says so" \
      || fail "$tag held-at-start: no message"
    # The box is no desktop: the screen's corners and edges are read.
    local corners
    corners=$(pixels 2 2 1277 2 2 717 1277 717 640 5 640 715 5 360 1275 360)
    [ "$corners" = "$(printf '000000 %.0s' 1 2 3 4 5 6 7 8)" ] \
      && pass "$tag held-at-start: covered while the keyboard is held" \
      || fail "$tag held-at-start: the screen while held: $corners"
    local held_worst=$corners
    xdotool mousemove 400 400 sleep 0.2 mousemove 600 500 click 1  # two moves apart, as a hand makes them
    wait "$ATTACK"
    # The keyboard is free: once the run has taken it, Return answers the box, then activity.
    wait_until keyboard_held 5 || fail "$tag held-at-start: the run did not take the freed keyboard"
    xdotool key Return
    local box
    box=$(message_box)
    if [ -n "$box" ]; then
      read -r BW BH BX BY <<<"$(echo "$box" | tr 'x+' '  ')"
      xdotool mousemove $((BX + BW - 50)) $((BY + BH - 22)) click 1
    fi
    wait_until '[ -z "$(message_box)" ]' 5 || fail "$tag held-at-start: the box stays"
    xdotool key Return sleep 0.2 mousemove 300 300 sleep 0.2 mousemove 500 400  # apart, as a hand acts
    wait_exit "$RUN" 3
    row "$tag held-at-start" "held 3 s" 1 "edges $held_worst" - "run after activity: $STATUS"
    if [ "$STATUS" = running ]; then
      pass "$tag held-at-start: activity does not end the run"
      close_check "$tag held-at-start"
      try_grabs 3
      [ "$GRABBED" = 0 ] && pass "$tag held-at-start: held once the keyboard is free" \
        || fail "$tag held-at-start: $GRABBED foreign grabs won"
      end_with_password "$tag held-at-start"
    else
      fail "$tag held-at-start: activity ended the run without the password (status $STATUS)"
    fi
  fi
  end_desktop_pass "$tag"
}

for wm in $(pass_wms); do grab_pass "$wm"; done
figures
finish

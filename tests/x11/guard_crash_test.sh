# The lock holds whatever happens to the slideshow, on a bare server and under a
# window manager (openbox unless the pass names another). A protected run over a desktop in a green and blue check: first what an
# attacker would see without it (the check finds the desktop, so the checks after it
# can fail), then the slideshow killed with SIGSEGV and with SIGKILL: no pixel of the
# desktop in any screenshot taken every 100 ms for 3 s after each kill, no other
# client's grab succeeds, keys reach the guard and no other window, and the slideshow
# is back within 2 s: from the kill to the new slideshow's first drawing of the
# picture (after its process and its window in the cover). Ten kills in a row: covered throughout, black once the restarts
# stop. Stray signals to the guard change nothing, a stopped slideshow is replaced
# within 10 s, and the password ends each run with status 0 and no process left.
# Under a task limit that no thread can be started in, the run still ends with the
# password (as an unprivileged user: the limit does not hold root).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0  # the crashes are the test's: no core files

crash_pass() {  # crash_pass WM
  local wm=$1 tag=${1/none/bare} old new
  pass_display 1280x720x24 "$wm"
  start_desktop 120
  look "guard-desktop-$tag"
  [ "$SEEN_DESKTOP" -gt 0 ] && pass "$tag: without the saver the desktop shows ($SEEN_DESKTOP pixels)" \
    || fail "$tag: the check sees no desktop"
  "$XPROBE" keyboard-grabbable >/dev/null && pass "$tag: without the saver another client can grab" \
    || fail "$tag: the grab check never succeeds"

  start_run
  look "guard-running-$tag"
  [ "$SEEN_DESKTOP" = 0 ] && [ "$SEEN_RED" -gt 0 ] && pass "$tag: the slideshow covers the desktop" \
    || fail "$tag: at the start: desktop $SEEN_DESKTOP, picture $SEEN_RED"
  for sig in SEGV KILL; do
    old=$(slideshow)
    [ -n "$old" ] || { fail "$tag: no slideshow to kill"; break; }
    kill_and_time_back "$sig" "$old" 5 "$TMP/back-$sig.txt"
    KILLS=$((KILLS + 1))
    grab_loop 3 "$TMP/grabs" & local grabber=$!
    watch "guard-after-sig$sig-$tag" 3
    wait "$grabber"
    count_grabs "$TMP/grabs"
    back_figures "$TMP/back-$sig.txt"
    [ "$WORST" = 0 ] && pass "$tag SIG$sig: no desktop pixel in 3 s of screenshots" \
      || fail "$tag SIG$sig: $WORST desktop pixels in the worst screenshot (guard-after-sig$sig-$tag.png)"
    [ "$GRABBED" = 0 ] && pass "$tag SIG$sig: no foreign grab succeeds" || fail "$tag SIG$sig: $GRABBED foreign grabs succeeded"
    new=$(slideshow)
    local times="process at $BACK_PROCESS_MS ms, window at $BACK_WINDOW_MS ms, picture at $BACK_MS ms"
    [ "$BACK_MS" -ge 0 ] && [ "$BACK_MS" -le 2000 ] && [ -n "$new" ] && [ "$new" != "$old" ] \
      && [ "$BACK_PID" = "$new" ] && { [ "$BACK_WINDOW_PID" = "$new" ] || [ "$BACK_WINDOW_PID" = -1 ]; } \
      && pass "$tag SIG$sig: a new slideshow ($new) shows the picture after ${BACK_MS} ms ($times)" \
      || fail "$tag SIG$sig: the slideshow is not back within 2 s ($times; $old -> $new, $(tr '\n' ' ' <"$TMP/back-$sig.txt"))"
    keys_go_to_the_guard "$tag SIG$sig"
  done

  end_with_password "$tag"

  # Ten in a row in a fresh run, each as soon as there is one to kill.
  start_run
  local killed=0 worst=0
  "$XPROBE" watch-desktop 9000 100 "$TMP/.ten" >"$TMP/ten.samples" & local watcher=$!
  for i in $(seq 1 10); do
    old=$(slideshow)
    [ -n "$old" ] || old=$(next_slideshow "" 1) || continue
    kill -KILL "$old"
    KILLS=$((KILLS + 1))
    killed=$((killed + 1))
    next_slideshow "$old" 1 >/dev/null || true
  done
  wait "$watcher"
  worst=$(awk '$1 == "worst" { print $2 }' "$TMP/ten.samples")
  SHOTS=$((SHOTS + $(awk '$1 == "samples" { print $2 }' "$TMP/ten.samples")))
  DESKTOP_SEEN=$((DESKTOP_SEEN + worst))
  [ "$worst" = 0 ] && pass "$tag: ten kills in a row ($killed found a slideshow): no desktop pixel throughout" \
    || { convert "$TMP/.ten-worst.ppm" "$TMP/guard-ten-kills-$tag.png"; fail "$tag: $worst desktop pixels during the kills"; }
  wait_until 'look; [ -z "$(slideshow)" ] && [ "$SEEN_RED" = 0 ]' 5
  look "guard-restarts-stopped-$tag"
  [ -z "$(slideshow)" ] && [ "$SEEN_DESKTOP" = 0 ] && [ "$SEEN_RED" = 0 ] \
    && pass "$tag: the restarts stopped, the cover is black" \
    || fail "$tag: after the kills: slideshow '$(slideshow)', desktop $SEEN_DESKTOP, picture $SEEN_RED"
  try_grabs 3
  [ "$GRABBED" = 0 ] && pass "$tag: still held" || fail "$tag: $GRABBED foreign grabs succeeded after the kills"
  keys_go_to_the_guard "$tag black"
  end_with_password "$tag"
  end_desktop_pass "$tag"
}

signals_pass() {
  pass_display 1280x720x24 none
  start_desktop 60
  start_run
  local before after
  before=$(slideshow)
  for sig in HUP PIPE USR1 USR2 ALRM; do kill "-$sig" "$RUN"; done
  sleep 1  # the signals' interval: nothing may change in it
  after=$(slideshow)
  look "guard-after-signals"
  try_grabs 2
  kill -0 "$RUN" 2>/dev/null && [ "$before" = "$after" ] && [ "$SEEN_DESKTOP" = 0 ] && [ "$SEEN_RED" -gt 0 ] \
    && [ "$GRABBED" = 0 ] && pass "SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM to the guard change nothing" \
    || fail "after the stray signals: guard $(kill -0 "$RUN" 2>/dev/null && echo alive || echo gone), slideshow $before -> $after, desktop $SEEN_DESKTOP, grabs $GRABBED"

  # A stopped slideshow gives no sign of life: it is killed and replaced.
  local t0 new
  kill -STOP "$before"
  t0=$(now_ms)
  new=$(next_slideshow "$before" 10)
  [ -n "$new" ] && pass "a stopped slideshow is replaced within 10 s ($(( $(now_ms) - t0 )) ms)" \
    || fail "a stopped slideshow is still there after 10 s"
  kill -0 "$before" 2>/dev/null && fail "the stopped slideshow lives on" || true
  look "guard-after-stop"
  [ "$SEEN_DESKTOP" = 0 ] || fail "$SEEN_DESKTOP desktop pixels after the replacement"
  end_with_password "signals"

  # SIGTERM and SIGINT end the run the orderly way, the slideshow with it.
  local t0
  for sig in TERM INT; do
    start_run
    t0=$(now_ms)
    kill "-$sig" "$RUN"
    wait_exit "$RUN" 5
    t0=$(( $(now_ms) - t0 ))
    [ "$STATUS" = 0 ] && [ -z "$(program_processes)" ] \
      && pass "SIG$sig ends the run with status 0 in $t0 ms, nothing left" \
      || fail "after SIG$sig: status $STATUS, left: $(program_processes)"
    "$XPROBE" keyboard-grabbable >/dev/null || fail "after SIG$sig the keyboard is still held"
  done
  kill "$WATCH" "$DESKTOP" 2>/dev/null
  end_display
}

# A task limit on the slideshow, then on the guard: no thread, then no process, can be
# started; the run still ends with the password.
limit_pass() {
  command -v prlimit >/dev/null || { echo "prlimit is not installed: the task limit left out"; return; }
  unprivileged_user || { echo "no unprivileged user: the task limit left out"; return; }
  pass_display 1280x720x24 none
  cp "$BIN" "$GUARD" "$UTMP/"
  user_run_folders 2
  # The first picture needs no thread; the second, larger than the screen, does.
  convert -size 320x200 xc:'#ff0000' BMP3:"$UTMP/pictures/A.BMP"
  convert -size 2400x1400 xc:'#ff0000' -quality 90 "$UTMP/pictures/B.jpg"
  write_password_record "$UTMP/config/brightfolio"
  user_owns
  local what guard child
  for what in slideshow guard; do
    xdotool mousemove 5 5
    "${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /s >"$TMP/limit-$what.log" 2>&1 & local runner=$!
    PIDS+=("$runner")
    guard=""
    wait_until 'guard=$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio-guard" | head -n1)
      [ -n "$guard" ] && child=$(pgrep -P "$guard" | head -n1) && [ -n "$child" ]' 10
    [ -n "$guard" ] && [ -n "$child" ] || { fail "limit on the $what: no guard and slideshow"; kill "$runner"; continue; }
    wait_until 'look; [ "$SEEN_RED" -gt 0 ]' 10  # the slideshow shows its first picture
    [ -z "$(message_box)" ] || fail "limit on the $what: a message before the limit"
    if [ "$what" = slideshow ]; then
      "${AS_USER[@]}" prlimit --pid "$child" --nproc=1:1
      # The next picture needs threads: its "Can not display" comes as the guard's box.
      wait_until '[ -n "$(message_box)" ]' 10
      [ -n "$(message_box)" ] && pass "limit on the slideshow: its failure is the guard's box" \
        || fail "limit on the slideshow: no message within 10 s"
      look "guard-limit-message"
      xdotool key Return
      wait_until '[ -z "$(pgrep -P "$guard")" ] && [ -z "$(message_box)" ]' 5
      [ -z "$(pgrep -P "$guard")" ] && pass "limit on the slideshow: after its OK the slideshow is gone" \
        || fail "limit on the slideshow: the slideshow stays after the failure"
    else
      "${AS_USER[@]}" prlimit --pid "$guard" --nproc="$(ls /proc/"$guard"/task | wc -l):$(ls /proc/"$guard"/task | wc -l)"
      kill -KILL "$child"
      sleep 2  # time for the guard's restarts: none may come
      [ -z "$(pgrep -P "$guard")" ] && pass "limit on the guard: no new slideshow can be started" \
        || fail "limit on the guard: a slideshow started all the same"
    fi
    look "guard-limit-$what"
    # No desktop window in this pass: the root's black and white weave is what would
    # show, and the guard's box is gone by now, so nothing but black may be seen.
    [ "$SEEN_DESKTOP" = 0 ] || fail "limit on the $what: the desktop shows ($SEEN_DESKTOP pixels)"
    xdotool key shift
    if wait_for "Password Protection" 5; then
      wait_focus "Password Protection" 5
      xdotool type --delay 30 secret
      xdotool key Return
    else
      fail "limit on the $what: no password check"
    fi
    wait_exit "$runner" 5
    [ "$STATUS" = 0 ] && pass "limit on the $what: the password ends the run with status 0" \
      || { fail "limit on the $what: status $STATUS ($(tail -n 3 "$TMP/limit-$what.log" | tr '\n' ' '))"; kill -KILL "$guard" 2>/dev/null; }
    [ -z "$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio")" ] && pass "limit on the $what: no process left" \
      || fail "limit on the $what: processes left"
  done
  end_display
}

# The bare pass also takes the signals and the task limit; the window-manager pass
# (its own, openbox) the crashes alone.
if [ -z "$TEST_WM" ]; then
  crash_pass none
  signals_pass
  limit_pass
else
  crash_pass "$TEST_WM"
fi
figures
finish

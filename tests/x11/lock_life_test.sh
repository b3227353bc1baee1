# The guard keeps its secrets and its life against another program of the same user:
# its memory cannot be read (the typed password is not found in /proc/PID/mem), fault
# and other stray signals sent to it change nothing, file and memory limits set on it
# hang and crash nothing, and a guard killed while its slideshow is stopped leaves no
# slideshow behind. Each part first runs against the attack's target state as an
# attacker sees it; the password still ends every run. Bare; the .wm pass repeats the
# signals and the limits under the window manager.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0
MARK=zqxmark

# The password check opened with a key that types nothing.
open_check() {  # open_check WHAT
  xdotool key ctrl
  wait_for "Password Protection" 5 || { xdotool key a; wait_for "Password Protection" 5; } \
    || { fail "$1: no password check"; return 1; }
  wait_focus "Password Protection" 5
  # Whatever a key that opened it may have typed goes.
  xdotool key BackSpace
}
# The password typed into the check ends the run PID (the guard) in 5 s.
password_ends() {  # password_ends WHAT PID
  open_check "$1" || return 1
  xdotool type --delay 30 secret
  xdotool key Return
  wait_until "! kill -0 $2 2>/dev/null" 5 && pass "$1: the password ends the run" \
    || { fail "$1: the password did not end the run"; kill -KILL "$2" 2>/dev/null; }
}
# A sum of the password check as drawn; check_typed: it changed from CHECK_BEFORE and
# then held between two reads (the field drawn after the last key).
check_sig() {
  local g
  g=$(window_geometry "Password Protection"); [ -n "$g" ] || return 1
  grab "$TMP/.check.ppm" && convert "$TMP/.check.ppm" -crop "$g" +repage -format '%#' info:
}
check_typed() {
  local s
  s=$(check_sig) || return 1
  [ "$s" != "$CHECK_BEFORE" ] && [ "$s" = "$TYPED_AT" ] && return 0
  [ "$s" = "$CHECK_BEFORE" ] || TYPED_AT=$s
  return 1
}
guard_alive() { kill -0 "$1" 2>/dev/null && [ "$(readlink "/proc/$1/exe")" != "" ]; }

# /proc/GUARD/mem read by a process of the run's user while the password is typed.
memory_part() {
  unprivileged_user || { echo "no unprivileged user: the memory read left out"; return; }
  pass_display 1280x720x24 none
  cp "$BIN" "$GUARD" "$UTMP/"
  cp "$SRC/tests/x11/memreader.py" "$UTMP/"
  user_run_folders 30
  convert -size 640x360 xc:'#ff0000' BMP3:"$UTMP/pictures/A.BMP"
  write_password_record "$UTMP/config/brightfolio"
  user_owns
  xdotool mousemove 5 5
  "${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /s >"$TMP/mem.log" 2>&1 & local runner=$!
  PIDS+=("$runner")
  local guard=""
  wait_until 'guard=$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio-guard" | head -n1); [ -n "$guard" ] && [ -n "$(pgrep -P "$guard")" ]' 10 \
    || { fail "memory: no guard and slideshow"; kill "$runner"; end_display; return; }
  open_check memory || { kill -KILL "$guard"; end_display; return; }
  local before
  before=$(check_sig)
  xdotool type --delay 30 "$MARK"
  # The marks typed show in the field: the guard has taken them in.
  CHECK_BEFORE=$before TYPED_AT=""
  wait_until check_typed 5 || fail "memory: the typed marks do not show"
  local out
  out=$("${AS_USER[@]}" /usr/bin/python3 "$UTMP/memreader.py" "$guard" "$MARK" secret 2>&1 | tail -n1)
  echo "memory read of the guard as $TEST_USER: $out"
  case $out in
    refused*|"read "*" found nothing") pass "memory: the guard's memory gives nothing away ($out)" ;;
    *) fail "memory: the guard's memory was read: $out" ;;
  esac
  [ -n "$(ls -l "/proc/$guard/mem" | awk '$3 == "root"')" ] \
    && pass "memory: /proc/$guard/mem belongs to root (not dumpable)" || fail "memory: /proc/$guard/mem belongs to $(stat -c %U "/proc/$guard/mem")"
  for _ in $(seq 1 ${#MARK}); do xdotool key BackSpace; done
  xdotool key alt+c
  wait_for "Password Protection" 3 gone
  password_ends memory "$guard"
  end_display
}

# kill() and sigqueue() of every signal that ends a process by default, from outside.
SIGNALS="STKFLT SEGV BUS ILL FPE TRAP SYS ABRT HUP QUIT PIPE USR1 USR2 ALRM XCPU XFSZ VTALRM PROF IO PWR RTMIN RTMAX"
signals_part() {
  local tag=$1 ended=0 sent=0 worst=0
  pass_display 1280x720x24 "$2"
  start_desktop 60
  start_run
  local last="" opened=0
  # A guard the last signal ended: counted, what the screen shows then, a new run.
  ended_by() {
    guard_alive "$RUN" && return
    ended=$((ended + 1))
    look "life-signal-ended-$tag"
    [ "$SEEN_DESKTOP" -gt "$opened" ] && opened=$SEEN_DESKTOP
    echo "signals: $last ended the guard (desktop pixels then: $SEEN_DESKTOP)"
    [ -n "${1:-}" ] && start_run
  }
  for sig in $SIGNALS; do
    for how in kill queue; do
      if [ "$how" = kill ]; then kill "-$sig" "$RUN"; else /usr/bin/kill -q 7 -s "$(kill -l "$sig")" "$RUN"; fi
      sent=$((sent + 1))
      last="SIG$sig ($how)"
      sleep 0.05  # the signal's moment to end the guard, were it to
      ended_by restart
    done
  done
  watch "life-signals-$tag" 1
  worst=$WORST
  ended_by
  echo "signals ($tag): $sent sent, $ended ended the guard, desktop pixels seen after those $opened, in the last second $worst"
  DESKTOP_SEEN=$((DESKTOP_SEEN + opened))
  [ "$ended" = 0 ] && pass "signals ($tag): none of $sent ended the guard" || fail "signals ($tag): $ended of $sent ended the guard"
  if guard_alive "$RUN"; then
    try_grabs 2
    look "life-after-signals-$tag"
    [ "$GRABBED" = 0 ] && [ "$SEEN_DESKTOP" = 0 ] && pass "signals ($tag): still covered and held" \
      || fail "signals ($tag): grabs $GRABBED, desktop $SEEN_DESKTOP"
    password_ends "signals ($tag)" "$RUN"
  fi
  end_desktop_pass "signals ($tag)"
}

# Limits set on the running guard: no file descriptor beyond those it holds; an
# address space 512 KB above what it uses. The password window opens and the
# password ends the run.
limits_part() {
  local tag=$1 fds vm
  pass_display 1280x720x24 "$2"
  start_run
  fds=$(ls "/proc/$RUN/fd" | wc -l)
  prlimit --pid "$RUN" --nofile="$fds:$fds"
  echo "limits ($tag): RLIMIT_NOFILE $fds (the fds it holds)"
  password_ends "limits ($tag) RLIMIT_NOFILE=$fds" "$RUN"
  start_run
  vm=$(awk '/^VmSize/ { print $2 }' "/proc/$RUN/status")
  prlimit --pid "$RUN" --as=$(( (vm + 512) * 1024 ))
  echo "limits ($tag): RLIMIT_AS $((vm / 1024)) MB in use + 512 KB"
  password_ends "limits ($tag) RLIMIT_AS in use + 512 KB" "$RUN"
  wait_until '[ -z "$(program_processes)" ]' 3 || { fail "limits ($tag): left $(program_processes)"; for p in $(program_processes); do kill -KILL "$p"; done; }
  end_display
}

# The guard killed while its slideshow is stopped: the slideshow goes too.
orphan_part() {
  pass_display 1280x720x24 none
  start_run
  local child
  child=$(slideshow)
  [ -n "$child" ] || { fail "orphan: no slideshow"; return; }
  kill -STOP "$child"
  wait_until "grep -q '^State:.*T' /proc/$child/status" 3
  kill -KILL "$RUN"
  if wait_until "[ ! -e /proc/$child ] || grep -q '^State:.*Z' /proc/$child/status" 3; then
    pass "orphan: the stopped slideshow ($child) ended with its guard"
  else
    fail "orphan: the stopped slideshow ($child) lives on ($(grep '^State' /proc/$child/status))"
    kill -KILL "$child"
  fi
  end_display
}

if [ -z "$TEST_WM" ]; then
  memory_part
  signals_part bare none
  limits_part bare none
  orphan_part
else
  signals_part "$TEST_WM" "$TEST_WM"
  limits_part "$TEST_WM" "$TEST_WM"
fi
figures
finish

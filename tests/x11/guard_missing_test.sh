# A protected run is held by the guard whatever is left of the session around it: a
# stale WAYLAND_DISPLAY (no compositor answers) in an X session does not make it
# skip the guard, and a program without its guard binary runs as its own guard (the
# same code, in a process that decodes nothing) rather than locking where it decodes;
# a guard in the private folder (../lib/brightfolio) is found; where no exec works,
# the guard's code holds the run in the process itself. In each, another
# client's grabs fail, a crash of the part that shows the pictures opens nothing, and
# only the password ends the run.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0

# A protected run of PROGRAM (start_run's, with any program); sets RUN.
start_program() {  # start_program PROGRAM
  convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
  write_ini "1" "DelayOption=30"
  write_password_record
  xdotool mousemove 5 5
  "$1" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
  wait_until 'look; [ "${SEEN_RED:-0}" -gt 0 ]' 10
}
# The process that shows the pictures: the guard's child, or the run itself.
shower() { local c; c=$(pgrep -P "$RUN" | head -n1); echo "${c:-$RUN}"; }

# Attacks on the run RUN: grabs, a key, and a crash of what shows the pictures.
attack() {  # attack WHAT
  local what=$1 victim t0
  try_grabs 3
  [ "$GRABBED" = 0 ] && pass "$what: no foreign grab succeeds" || fail "$what: $GRABBED of 6 foreign grabs succeeded"
  xdotool key ctrl
  if wait_until "! kill -0 $RUN 2>/dev/null" 2; then
    fail "$what: a key ended the run without the password"
    return
  fi
  wait_for "Password Protection" 3 && { xdotool key alt+c; wait_for "Password Protection" 3 gone; wait_until screen_clean 3; }
  victim=$(shower)
  kill -SEGV "$victim"
  KILLS=$((KILLS + 1))
  watch "missing-after-kill-$what" 2
  [ "$WORST" = 0 ] && pass "$what: the picture process ($victim, $([ "$victim" = "$RUN" ] && echo the run || echo its child)) crashed: no desktop pixel" \
    || fail "$what: the picture process crashed: $WORST desktop pixels (of $((1280 * 720)))"
  kill -0 "$RUN" 2>/dev/null || { fail "$what: the run ended with the crash"; return; }
  end_with_password "$what"
}

pass_display 1280x720x24 "$TEST_WM"
start_desktop 120
tag=${TEST_WM:-bare}

# A WAYLAND_DISPLAY nothing listens on, and one whose socket is dead.
for stale in wayland-stale dead; do
  if [ "$stale" = dead ]; then
    python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$XDG_RUNTIME_DIR/wayland-dead"
    stale=wayland-dead
  fi
  WAYLAND_DISPLAY=$stale start_program "$BIN"
  [ "$(readlink "/proc/$RUN/exe")" = "$(readlink -f "$GUARD")" ] && pass "$tag stale $stale: the guard holds the run" \
    || fail "$tag stale $stale: the run is not the guard's ($(readlink "/proc/$RUN/exe"))"
  attack "$tag-stale-$stale"
done

# The program alone in a folder, without its guard.
mkdir -p "$TMP/alone" "$TMP/inst/bin" "$TMP/inst/lib/brightfolio"
cp "$BIN" "$TMP/alone/brightfolio"
start_program "$TMP/alone/brightfolio"
echo "$tag alone: the run is $(tr '\0' ' ' <"/proc/$RUN/cmdline" | cut -c1-120)"
tr '\0' '\n' <"/proc/$RUN/cmdline" | grep -qx -- --guard-role && pass "$tag alone: the program runs as its own guard" \
  || fail "$tag alone: the program does not run as its guard"
attack "$tag-alone"

# Installed: the guard in the private folder.
cp "$BIN" "$TMP/inst/bin/brightfolio"
cp "$GUARD" "$TMP/inst/lib/brightfolio/brightfolio-guard"
start_program "$TMP/inst/bin/brightfolio"
[ "$(readlink "/proc/$RUN/exe")" = "$TMP/inst/lib/brightfolio/brightfolio-guard" ] \
  && pass "$tag installed: the guard is found in the private folder" \
  || fail "$tag installed: the run is $(readlink "/proc/$RUN/exe")"
attack "$tag-installed"

# Neither the guard nor the program itself can be started (execv refused, as a full
# process table or a noexec mount would): the guard's code holds the run in this
# process, which has decoded nothing yet, and the pictures come from its child.
if command -v cc >/dev/null; then
  printf '%s\n' '#include <errno.h>' \
    'int execv(const char* p, char* const a[]) { (void)p; (void)a; errno = EACCES; return -1; }' \
    >"$TMP/noexec.c"
  cc -shared -fPIC -o "$TMP/noexec.so" "$TMP/noexec.c"
  LD_PRELOAD=$TMP/noexec.so start_program "$BIN"
  [ -n "$(pgrep -P "$RUN")" ] && pass "$tag no exec: the run holds the lock and its child shows the pictures" \
    || fail "$tag no exec: the run shows the pictures itself"
  attack "$tag-no-exec"
else
  echo "no C compiler: the refused exec left out"
fi

figures
finish

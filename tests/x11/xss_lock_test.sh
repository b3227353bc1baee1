# xss-lock as a desktop runs it, end to end: its logind is a stand-in on a system bus
# of the test's own (python3-dbusmock's logind template, with a session for
# XDG_SESSION_ID), and `xss-lock --transfer-sleep-lock -- brightfolio /s` watches the
# test's server. The screen saver's activation, the session's Lock signal and a sleep
# about to start each begin a protected run that covers the desktop and holds the
# keyboard; the password ends it, xss-lock stays ready for the next, and nothing of
# the program is left. A stand-in locker that exits at once first shows that the
# check sees the desktop when nothing covers it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
# (Debian's python3, whose packages hold dbusmock, whatever python3 the PATH finds first.)
for tool in xss-lock dbus-daemon gdbus /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "no $tool (scripts/install-deps.sh): skipped"; exit 77; }
done
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "no python3-dbusmock: skipped"; exit 77; }
own_display

# The system bus and its logind, the test's own.
dbus-daemon --session --nofork --print-address=1 >"$TMP/system-bus" 2>"$TMP/system-bus.err" &
PIDS+=("$!")
wait_until '[ -s "$TMP/system-bus" ]' 10 || { fail "no bus: $(cat "$TMP/system-bus.err")"; finish; }
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$TMP/system-bus")
/usr/bin/python3 -m dbusmock --template logind >"$TMP/logind.log" 2>&1 & PIDS+=("$!")
login1() {  # login1 OBJECT METHOD ARGS...
  local object=$1 method=$2; shift 2
  gdbus call --system -d org.freedesktop.login1 -o "/org/freedesktop/login1$object" -m "$method" "$@"
}
wait_until 'login1 "" org.freedesktop.login1.Manager.CanSuspend >/dev/null 2>&1' 15 \
  || { fail "the stand-in logind did not come up: $(cat "$TMP/logind.log")"; finish; }
login1 "" org.freedesktop.DBus.Mock.AddSession c1 seat0 "$(id -u)" "$(id -un)" true >/dev/null \
  || fail "no session added"
# xss-lock asks which session it runs in, as it would the real logind.
login1 "" org.freedesktop.DBus.Mock.AddMethod org.freedesktop.login1.Manager GetSessionByPID u o \
  'ret = "/org/freedesktop/login1/session/c1"' >/dev/null || fail "no GetSessionByPID"
inhibitors() { login1 "" org.freedesktop.login1.Manager.ListInhibitors; }
sleep_lock_held() { inhibitors | grep -q "'sleep'"; }

start_desktop 120
convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
write_password_record

# Starts xss-lock with LOCKER...; sets XSS.
start_xss_lock() {
  xss-lock --transfer-sleep-lock -- "$@" 2>>"$TMP/xss-lock.err" & XSS=$!; PIDS+=("$XSS")
  # Ready once it has taken its sleep delay lock from logind.
  wait_until sleep_lock_held 10 || fail "xss-lock took no sleep lock: $(cat "$TMP/xss-lock.err")"
}
# The run xss-lock started: its child.
locker() { pgrep -P "$XSS" | head -n1; }
covered() { look; [ "${SEEN_RED:-0}" -gt 0 ] && [ "${SEEN_DESKTOP:-1}" = 0 ]; }

# The check first: a locker that exits at once leaves the desktop in view.
start_xss_lock true
xset s activate
look before
[ "$SEEN_DESKTOP" -gt 0 ] && pass "with a locker that exits at once the desktop shows ($SEEN_DESKTOP pixels)" \
  || fail "the desktop is not seen even with no locker: the check below could not fail"
kill "$XSS"; wait "$XSS" 2>/dev/null
xset s reset
wait_until '! sleep_lock_held' 5 || fail "the first xss-lock's sleep lock stays"

start_xss_lock "$BIN" /s
# Each way xss-lock starts the locker, then the password ends the run.
lock_round() {  # lock_round WHAT
  local what=$1 run shots=0 worst=0
  wait_until '[ -n "$(locker)" ]' 10 || { fail "$what: xss-lock started no locker"; return; }
  run=$(locker)
  wait_until covered 10 && pass "$what: the picture covers the screen" \
    || fail "$what: the screen is not covered ($SEEN_DESKTOP desktop pixels)"
  wait_until '[ "$(readlink "/proc/$run/exe")" = "$(readlink -f "$GUARD")" ]' 5 \
    || fail "$what: the run did not become the guard"
  wait_until '! "$XPROBE" keyboard-grabbable >/dev/null' 5 && pass "$what: the keyboard is held" \
    || fail "$what: the keyboard is free"
  watch "$what" 2
  DESKTOP_SEEN=$((DESKTOP_SEEN + WORST))
  [ "$WORST" = 0 ] && pass "$what: no desktop pixel in 2 s of screenshots" || fail "$what: $WORST desktop pixels"
  xdotool key shift  # wakes the check, typing nothing
  wait_for "Password Protection" 5 || { fail "$what: no password check"; kill -KILL "$run"; return; }
  wait_until 'window_drawn "Password Protection"' 5
  xdotool type --delay 30 secret
  xdotool key Return
  wait_until '! kill -0 "$run" 2>/dev/null' 10 && pass "$what: the password ends the run" \
    || { fail "$what: the run goes on after the password"; kill -KILL "$run"; }
  wait_until '[ -z "$(program_processes)" ]' 5 && pass "$what: nothing of the program is left" \
    || fail "$what: processes left: $(program_processes)"
  kill -0 "$XSS" 2>/dev/null && pass "$what: xss-lock stays ready" || fail "$what: xss-lock ended"
}

xset s activate
lock_round "the screen saver's activation"
xset s reset

login1 /session/c1 org.freedesktop.login1.Session.Lock >/dev/null || fail "no Lock call"
lock_round "the session's Lock signal"

# A sleep about to start: the run covers and holds the screen, and only then lets the
# sleep go on (the delay lock xss-lock passed it is closed); the lock is taken again
# on waking.
wait_until sleep_lock_held 5 || fail "no sleep lock before the sleep"
login1 "" org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b '[<true>]' \
  >/dev/null || fail "no PrepareForSleep"
wait_until '[ -n "$(locker)" ]' 10 || fail "a sleep started no locker"
wait_until covered 10 || fail "the sleep's run did not cover the screen"
wait_until '! sleep_lock_held' 10 && pass "the sleep goes on once the screen is covered" \
  || fail "the sleep lock is still held with the screen locked: $(inhibitors)"
login1 "" org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b '[<false>]' \
  >/dev/null || fail "no PrepareForSleep(false)"
lock_round "a sleep"
wait_until sleep_lock_held 10 && pass "xss-lock takes its sleep lock again after waking" \
  || fail "no sleep lock after waking"

# (The watching window writes a line for each key or click that reaches it.)
[ -z "$(keys_elsewhere)" ] && pass "no key reached another program" || fail "keys reached another program: $(keys_elsewhere)"
figures

# Unprotected, the run lets the sleep go on once its window covers the screen, and a
# key ends it. Its window is a managed one, which a window manager keeps below the
# test's stand-in desktop (an unmanaged window): that goes first.
write_password_record "" 0
kill "$DESKTOP"
shows_picture() { look; [ "${SEEN_RED:-0}" -gt 0 ]; }
wait_until sleep_lock_held 5 || fail "no sleep lock before the unprotected run"
login1 "" org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b '[<true>]' \
  >/dev/null || fail "no PrepareForSleep"
wait_until '[ -n "$(locker)" ]' 10 || fail "unprotected: a sleep started no run"
run=$(locker)
wait_until shows_picture 10 || fail "unprotected: the run shows no picture"
wait_until '! sleep_lock_held' 10 && pass "unprotected: the sleep goes on once the screen is covered" \
  || fail "unprotected: the sleep lock is still held: $(inhibitors)"
xdotool key a
wait_until '! kill -0 "$run" 2>/dev/null' 10 && pass "unprotected: a key ends the run" \
  || { fail "unprotected: the run goes on after a key"; kill -KILL "$run"; }
login1 "" org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b '[<false>]' \
  >/dev/null || fail "no PrepareForSleep(false)"
wait_until sleep_lock_held 10 || fail "no sleep lock after the unprotected run"

[ "$FAILS" = 0 ] || { echo "--- xss-lock said:"; head -n 20 "$TMP/xss-lock.err"; }
finish

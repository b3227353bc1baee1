# The login password as the lock's password, with the system's real PAM stack, as an
# unprivileged user (pam_unix then checks through its setuid helper, as on a desktop):
# the user bftest gets a known login password, the PAM service brightfolio is put in
# /etc/pam.d when missing (and taken away again at the end by the test that put it).
# In the settings, Set Password with "Use my login password" ticked removes the stored
# password: tovan.dat holds none afterwards, tovan.INI says UseLoginPassword=1. In the
# protected run that follows, the old stored password and a wrong one show "Incorrect
# Password" and the run stays; helpers that crash, print garbage or hang (swapped into
# the copied program folder between attempts) are wrong passwords too, while the
# screenshots taken meanwhile show no desktop pixel and no other client can grab; the
# right login password ends the run with status 0. Without the guard the run stays in
# one process, which checks the login password the same way.
# Screenshots: login-settings, login-check, login-incorrect, login-stand-ins (the worst).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0  # the crashing helper is the test's: no core file

[ "$(id -u)" = 0 ] || { echo "setting a user's login password needs root: skipped"; exit 77; }
command -v chpasswd >/dev/null || { echo "no chpasswd: skipped"; exit 77; }
HELPER=$(dirname "$BIN")/brightfolio-pam-helper
[ -x "$HELPER" ] || { echo "no $HELPER beside the program: skipped"; exit 77; }
[ -f /etc/pam.d/common-auth ] || { echo "no Debian PAM stack (/etc/pam.d/common-auth): skipped"; exit 77; }
unprivileged_user || { echo "no unprivileged user to run the saver as: skipped"; exit 77; }
LOGIN_PW='Lock-pw-28'
( flock 9; echo "$TEST_USER:$LOGIN_PW" | chpasswd ) 9>/tmp/.brightfolio-test-user.lock

# The service file: tests that run at once share it; the last one to leave takes it
# away again when a test put it there.
PAM_LOCK=/tmp/.brightfolio-pam-service.lock
PAM_USERS=/tmp/.brightfolio-pam-service.users
pam_service_take() {
  ( flock 9
    n=$(cat "$PAM_USERS" 2>/dev/null || echo 0)
    if [ "$n" = 0 ] && [ ! -e /etc/pam.d/brightfolio ]; then
      install -m 644 "$SRC/data/pam.d/brightfolio" /etc/pam.d/brightfolio && touch "$PAM_USERS.ours"
    fi
    echo $((n + 1)) >"$PAM_USERS" ) 9>"$PAM_LOCK"
}
pam_service_give() {
  ( flock 9
    n=$(cat "$PAM_USERS" 2>/dev/null || echo 1)
    n=$((n - 1)); [ "$n" -lt 0 ] && n=0
    echo "$n" >"$PAM_USERS"
    if [ "$n" = 0 ] && [ -e "$PAM_USERS.ours" ]; then rm -f /etc/pam.d/brightfolio "$PAM_USERS.ours"; fi
  ) 9>"$PAM_LOCK"
}
pam_service_take
trap 'pam_service_give; cleanup' EXIT

own_display
# The user's copy of the program folder: the program, its guard and its helper.
cp "$BIN" "$GUARD" "$HELPER" "$UTMP/"
user_run_folders 30
convert -size 640x360 xc:'#ff0000' BMP3:"$UTMP/pictures/A.BMP"
write_password_record "$UTMP/config/brightfolio"  # "secret", protection on
user_owns
UCONF=$UTMP/config/brightfolio
stored() { od -An -tx1 "$UCONF/tovan.dat" | tr -d ' \n'; }


# 1. The settings: the login password chosen in Set Password, then OK.
"${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /c >"$TMP/settings.log" 2>&1 & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog"
wait_drawn "Settings" 5
click_in "Settings" $((3945 + 1455 / 2)) $((6090 + 375 / 2))
wait_for "Set Password" 5 || fail "no set-password dialog"
IFS='x+' read -r w h x y <<<"$(window_geometry "Set Password")"
xdotool mousemove $((x + w / 2)) $((y + 8))
wait_focus "Set Password" 5
xdotool type --delay 30 "secret"
xdotool key alt+u
sleep 0.3  # the tick drawn for the screenshot only; nothing is checked on it
shot login-settings
xdotool key Return
wait_for "Set Password" 5 gone && pass "Set Password with the login password ticked accepts" \
  || fail "the set-password dialog stays open"
click_in "Settings" $((7440 + 1095 / 2)) $((480 + 375 / 2))
wait_exit "$P" 10
[ "$STATUS" = 0 ] && pass "the settings dialog's OK ends it" || fail "the settings dialog: $STATUS"
# Three empty texts, an empty password, protection on: nothing of "secret" is left.
[ "$(stored)" = "00000000000000000100" ] && pass "tovan.dat holds no password ($(stored))" \
  || fail "tovan.dat after the change: $(stored)"
grep -qx "UseLoginPassword= 1" "$UCONF/tovan.INI" && pass "tovan.INI says UseLoginPassword= 1" \
  || fail "tovan.INI: $(grep -i login "$UCONF/tovan.INI")"
[ -e "$UCONF/tovandat.tmp" ] && fail "the backup of the old record stays" || pass "no backup of the old record left"

# The desktop, with another program's window (under a window manager it would take
# the settings dialog's clicks, so it comes now).
start_desktop 120
# What an attacker sees without the lock: the check finds the desktop.
"$XPROBE" watch-desktop-exact 0 100 "$TMP/.bare" >"$TMP/bare.samples"
seen=$(awk '$1 == "worst" { print $2 }' "$TMP/bare.samples")
[ "${seen:-0}" -gt 0 ] && pass "without the lock the desktop shows ($seen pixels)" || fail "the check sees no desktop"

# A protected run as the user; RUN is the process that waits for it.
start_user_run() {  # start_user_run WHAT
  xdotool mousemove 5 5
  "${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /s >>"$TMP/run.log" 2>&1 & RUN=$!; PIDS+=("$RUN")
  wait_until 'look; [ "${SEEN_RED:-0}" -gt 0 ]' 10
  [ "${SEEN_RED:-0}" -gt 0 ] && [ "$SEEN_DESKTOP" = 0 ] && pass "$1: the protected run covers the desktop" \
    || fail "$1: the run shows: desktop $SEEN_DESKTOP, picture ${SEEN_RED:-0}"
  local guard
  guard=$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio-guard" | head -n1)
  [ -n "$guard" ] && tr '\0' ' ' <"/proc/$guard/cmdline" | grep -q -- "--login-password 1" \
    && pass "$1: the guard runs as $TEST_USER and asks for the login password" \
    || fail "$1: no guard of $TEST_USER asking for the login password"
}
# Types TEXT into the check (opened by a key when closed) and presses Enter; waits
# for the Incorrect Password box for up to SECONDS and dismisses it: false when none came.
attempt() {  # attempt TEXT SECONDS
  window_up "Password Protection" || { xdotool key shift; wait_for "Password Protection" 5 || return 2; }
  wait_focus "Password Protection" 5
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_for "Password Check" "$2" || return 1
  xdotool key Return
  wait_for "Password Check" 5 gone
  return 0
}
# After a wrong entry the next check waits 1 s, 2 s, 4 s...: the test lets that pass
# (a slower machine only makes the wait longer than needed).
wait_out() { sleep "$1"; }  # lets the refusal's wait pass
# The right login password ends the run with status 0, nothing of it left.
end_with_login_password() {  # end_with_login_password WHAT
  window_up "Password Protection" || { xdotool key shift; wait_for "Password Protection" 5 || fail "$1: no check"; }
  wait_focus "Password Protection" 5
  xdotool type --delay 20 "$LOGIN_PW"
  xdotool key Return
  wait_exit "$RUN" 10
  [ "$STATUS" = 0 ] && pass "$1: the right login password ends the run with status 0" \
    || { fail "$1: after the right login password: $STATUS"; shot "login-not-ended"; kill -KILL "$RUN" 2>/dev/null; }
  [ -z "$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio")" ] && pass "$1: no process of the run is left" \
    || fail "$1: processes left: $(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio" | tr '\n' ' ')"
}

# 2. Wrong entries: the old stored password, a wrong login password.
start_user_run "wrong entries"
attempt "secret" 5 && pass "the old stored password is wrong now (Incorrect Password)" \
  || fail "the old stored password: no Incorrect Password"
shot login-check
wait_out 1.2
attempt "wrong-pw" 8 && { pass "a wrong login password shows Incorrect Password"; shot login-incorrect; } \
  || fail "a wrong login password: no Incorrect Password"
kill -0 "$RUN" 2>/dev/null && pass "the run stays after the wrong entries" || fail "the run ended on a wrong entry"
wait_out 2.2
end_with_login_password "wrong entries"

# 3. Stand-ins for the helper, each given the right login password, swapped into the
# user's program folder between the attempts of one run.
printf '#!/bin/sh\nkill -SEGV $$\n' >"$TMP/crash"
printf '#!/bin/sh\nprintf "brightfolio-pam: right\\nbrightfolio-pam: right\\n"\n' >"$TMP/garbage"
printf '#!/bin/sh\nexec sleep 60\n' >"$TMP/hang"
cp "$UTMP/brightfolio-pam-helper" "$TMP/real-helper"
start_user_run "stand-ins"
grab_loop 25 "$TMP/stand-in-grabs" & grabber=$!
# Only the desktop's own colours count: the check window stands over the covers.
"$XPROBE" watch-desktop-exact 25000 100 "$TMP/.stand" >"$TMP/stand-ins.samples" & watcher=$!
for step in crash:0 garbage:1.2 hang:2.2; do
  kind=${step%:*}
  install -m 755 -o "$TEST_USER" "$TMP/$kind" "$UTMP/brightfolio-pam-helper"
  wait_out "${step#*:}"
  t0=$(now_ms)
  # The hung one is killed at the helper's time limit (10 s).
  attempt "$LOGIN_PW" 15 && pass "stand-in helper ($kind): Incorrect Password after $(( $(now_ms) - t0 )) ms" \
    || fail "stand-in helper ($kind): no Incorrect Password"
  kill -0 "$RUN" 2>/dev/null && pass "$kind: the run stays" || fail "$kind: the run ended"
done
[ -z "$(pgrep -u "$TEST_USER" -x sleep)" ] && pass "the hung helper is gone" || fail "the hung helper lives on"
wait "$watcher" "$grabber" 2>/dev/null
worst=$(awk '$1 == "worst" { print $2 }' "$TMP/stand-ins.samples")
samples=$(awk '$1 == "samples" { print $2 }' "$TMP/stand-ins.samples")
[ -f "$TMP/.stand-worst.ppm" ] && convert "$TMP/.stand-worst.ppm" "$TMP/login-stand-ins.png"
[ -n "$worst" ] && [ "$worst" = 0 ] && pass "no desktop pixel in $samples screenshots while the stand-ins ran" \
  || fail "${worst:-no} desktop pixels in the worst screenshot (login-stand-ins.png)"
count_grabs "$TMP/stand-in-grabs"
[ "$GRABBED" = 0 ] && pass "no foreign grab succeeded meanwhile ($GRABS_TRIED tried)" || fail "$GRABBED foreign grabs succeeded"
install -m 755 -o "$TEST_USER" "$TMP/real-helper" "$UTMP/brightfolio-pam-helper"
wait_out 4.2
end_with_login_password "stand-ins"

# 4. Without the guard binary (not installed beside the program) the program runs its
# own guard role, and the same helper checks the login password there.
mv "$UTMP/brightfolio-guard" "$TMP/guard-aside"
xdotool mousemove 5 5
"${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /s >>"$TMP/run.log" 2>&1 & RUN=$!; PIDS+=("$RUN")
wait_window 10 \
  || fail "guard role: no saver window"
wait_until keyboard_held 10 || fail "guard role: the keyboard is free"
attempt "wrong-pw" 8 && pass "guard role: a wrong login password shows Incorrect Password" \
  || fail "guard role: no Incorrect Password"
end_with_login_password "guard role"

[ "$(stored)" = "00000000000000000100" ] && pass "tovan.dat still holds no password" || fail "tovan.dat: $(stored)"
no_keys_elsewhere
finish

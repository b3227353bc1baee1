# A protected run in a Wayland session: Debian's sway (headless, pixman, XWayland),
# run as an unprivileged user, with a stand-in loginctl first on PATH that records
# how it was called. The protected run shows the message that the keyboard cannot be
# held there while the slideshow runs beneath it, records nothing until it ends, and
# when it ends (activity, or the host's SIGTERM) "lock-session" is recorded once.
# An unprotected run shows no message and records nothing. Screenshots (grim):
# wayland-protected-message, wayland-unprotected.
source "$(dirname "$0")/lib.sh"

for tool in sway Xwayland grim; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
unprivileged_user || { echo "no unprivileged user to run sway as (it refuses root): skipped"; exit 77; }

cp "$BIN" "$UTMP/brightfolio"
mkdir -p "$UTMP/home" "$UTMP/config/brightfolio" "$UTMP/run" "$UTMP/pictures" "$UTMP/bin"
convert -size 640x360 xc:'#00c000' BMP3:"$UTMP/pictures/A.BMP"
{
  echo "[tovan]"
  echo "ImgDir=$UTMP/pictures/"
  echo "DelayOption=30"
  for slot in $(seq 0 24); do [ "$slot" = 0 ] && echo "Se000=-1" || printf 'Se%03d= 0\n' "$slot"; done
} > "$UTMP/config/brightfolio/tovan.INI"
# The desktop's lock, as a stand-in: one line per call, its arguments.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/loginctl.log"\n' "$UTMP" > "$UTMP/bin/loginctl"
chmod 755 "$UTMP/bin/loginctl"
cat > "$UTMP/sway.conf" <<EOF
xwayland enable
output HEADLESS-1 resolution 1280x720
exec env > $UTMP/sway.env.tmp && mv $UTMP/sway.env.tmp $UTMP/sway.env
EOF
user_owns

(cd "$UTMP" && exec "${AS_USER[@]}" PATH=/usr/bin:/bin HOME="$UTMP/home" XDG_RUNTIME_DIR="$UTMP/run" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$UTMP/sway.conf") \
  > "$TMP/sway.log" 2>&1 & SWAY=$!; PIDS+=("$SWAY")
wait_until '[ -s "$UTMP/sway.env" ]' 10
XD=$(sed -n 's/^DISPLAY=//p' "$UTMP/sway.env" 2>/dev/null)
WD=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$UTMP/sway.env" 2>/dev/null)
if [ -z "$XD" ] || [ -z "$WD" ]; then
  tail -n 20 "$TMP/sway.log"
  echo "sway did not start here (no Wayland or X display in its environment): skipped"
  exit 77
fi
# sway's own pid is in its socket's name: it is ended by that at the end.
SWAY_PID=$(sed -n 's/^SWAYSOCK=.*\.\([0-9]*\)\.sock$/\1/p' "$UTMP/sway.env")
[ -n "$SWAY_PID" ] && PIDS+=("$SWAY_PID")
pass "sway runs ($(sway --version 2>/dev/null)), Wayland display $WD, XWayland $XD"

SESSION=(XDG_RUNTIME_DIR="$UTMP/run" WAYLAND_DISPLAY="$WD" DISPLAY="$XD")
as_user() { "${AS_USER[@]}" PATH=/usr/bin:/bin "${SESSION[@]}" "$@"; }
windows() { as_user "$XPROBE" mapped-windows 2>/dev/null; }
# The geometry of a Brightfolio window that is not the full-screen one.
message_box() { windows | awk '$NF == "Brightfolio" && $2 != "1280x720+0+0" {print $2; exit}'; }
saver_up() { windows | grep -q '1280x720+0+0 Brightfolio$'; }
wshot() {  # wshot NAME: what the compositor shows
  as_user grim "$UTMP/shot.png" && cp "$UTMP/shot.png" "$TMP/$1.png"
}
# The colour at x,y of the last screenshot taken with wshot NAME.
colour_at() { convert "$TMP/$1.png" -format "%[hex:p{$2,$3}]" info: | tr 'A-F' 'a-f' | cut -c1-6; }
locks() { [ -e "$UTMP/loginctl.log" ] && cat "$UTMP/loginctl.log"; }
# Starts the saver as the user, in the session, the stand-in first on PATH.
start_saver() {
  (cd "$UTMP" && exec "${AS_USER[@]}" PATH="$UTMP/bin:/usr/bin:/bin" HOME="$UTMP/home" \
    XDG_CONFIG_HOME="$UTMP/config" SDL_AUDIODRIVER=dummy "${SESSION[@]}" "$UTMP/brightfolio" /s) \
    > "$TMP/saver.err" 2>&1 &
  RUNNER=$!; PIDS+=("$RUNNER")
  SAVER=""
  wait_until 'SAVER=$(pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio /s$" | head -n1); [ -n "$SAVER" ] && saver_up' 5
}
# Activity as the user gives it: the pointer moves.
activity() {
  as_user xdotool mousemove 100 100 sleep 0.2 mousemove 400 300 sleep 0.2 key a  # apart, as a hand moves
}
ended() {  # ended SECONDS: the saver's process is gone
  wait_until '! kill -0 "$SAVER" 2>/dev/null' "$1"
}
protect() {  # protect 1|0: the password "secret", protection on or off
  write_password_record "$UTMP/config/brightfolio" "$1"
  [ "$(id -u)" = 0 ] && chown "$TEST_USER" "$UTMP/config/brightfolio/tovan.dat"
}

# --- Protected, ended by activity.
protect 1
start_saver
[ -n "$SAVER" ] && pass "a protected run starts under sway (XWayland)" || fail "no saver window under sway"
box=""
wait_until 'box=$(message_box); [ -n "$box" ]' 5
# The compositor shows the box and the picture beside it.
wait_until 'wshot wayland-protected-message && [ "$(colour_at wayland-protected-message 330 190)" = 00c000 ]' 5
[ -n "$box" ] && pass "it shows the message ($box)" || fail "no message in the Wayland session"
# The picture, 640x360 centred, shows beside the box: the slideshow runs beneath it.
[ "$(colour_at wayland-protected-message 330 190)" = 00c000 ] && pass "the slideshow runs beneath the message" \
  || fail "the screen shows $(colour_at wayland-protected-message 330 190) where the picture should be"
[ -z "$(locks)" ] && pass "nothing locked at the start" || fail "locked at the start: $(locks)"
as_user xdotool key Return
wait_until '[ -z "$(message_box)" ]' 3
[ -z "$(message_box)" ] && pass "the message's OK closes it" || fail "the message stays"
kill -0 "$SAVER" 2>/dev/null && pass "the run goes on after the message" || fail "the run ended with the message"
activity
ended 5 && pass "activity ends the run" || fail "the run did not end on activity"
wait "$RUNNER" 2>/dev/null
[ "$(locks)" = "lock-session" ] && pass "its end locked the session: loginctl lock-session, once" \
  || fail "loginctl recorded: '$(locks)'"

# --- Protected, ended by the host's SIGTERM (what an idle watcher sends).
rm -f "$UTMP/loginctl.log"
start_saver
wait_until '[ -n "$(message_box)" ]' 5
kill -TERM "$SAVER"
ended 5 && pass "SIGTERM ends a protected run" || fail "SIGTERM did not end it"
wait "$RUNNER" 2>/dev/null
[ "$(locks)" = "lock-session" ] && pass "and its end locked the session too" \
  || fail "after SIGTERM loginctl recorded: '$(locks)'"

# --- Unprotected: no message, nothing locked.
rm -f "$UTMP/loginctl.log"
protect 0
start_saver
[ -n "$SAVER" ] && pass "an unprotected run starts" || fail "no unprotected run"
wait_until 'wshot wayland-unprotected && [ "$(colour_at wayland-unprotected 640 360)" = 00c000 ]' 5
sleep 1  # a second in which no message may come
wshot wayland-unprotected
[ -z "$(message_box)" ] && pass "an unprotected run shows no message" || fail "an unprotected run shows a message"
[ "$(colour_at wayland-unprotected 640 360)" = 00c000 ] && pass "it shows the slideshow" \
  || fail "the unprotected run shows $(colour_at wayland-unprotected 640 360)"
activity
ended 5 && pass "activity ends it" || fail "the unprotected run did not end on activity"
wait "$RUNNER" 2>/dev/null
[ -z "$(locks)" ] && pass "nothing locked after an unprotected run" || fail "locked after an unprotected run: $(locks)"

kill "$SWAY_PID" 2>/dev/null
wait "$SWAY" 2>/dev/null
finish

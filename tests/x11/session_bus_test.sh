# A run in a session without a bus starts none (no `dbus-launch --autolaunch` and no
# bus daemon of its display), plain and protected (the guard shows windows too); where
# the session has a bus the run still talks to it.
source "$(dirname "$0")/lib.sh"
command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null \
  || { echo "no dbus-daemon or dbus-send: skipped"; exit 77; }
own_display
unset DBUS_SESSION_BUS_ADDRESS
convert -size 640x400 gradient:'#ff8000'-'#2040ff' -quality 90 "$TMP/images/A.jpg"
write_ini "1" "DelayOption=8"
read -r SW SH <<<"$(screen_size | tr x ' ')"

# Processes that started a bus for this display: the autolaunched dbus-launch stays
# for as long as the display, beside its daemon, both with the display in their
# environment.
display_buses() {
  local p
  for p in $(pgrep -x dbus-launch; pgrep -x dbus-daemon); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
}
picture_shown() { [ "$(pixel $((SW / 2)) $((SH / 2)))" != 000000 ]; }

for prot in 0 1; do
  what=plain; [ $prot = 1 ] && what=protected
  if [ $prot = 1 ]; then write_password_record; else rm -f "$CONF/tovan.dat"; fi
  "$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
  if wait_until picture_shown 20; then
    # The bus is asked for as the first window shows, long before the picture does;
    # a started one would be up by now.
    buses=$(display_buses)
    [ -z "$buses" ] && pass "$what run without a session bus: none started" \
      || fail "$what run without a session bus started one: $(for p in $buses; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  else
    fail "$what run: no picture within 20 s"
  fi
  kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 10
  [ "$STATUS" = running ] && fail "$what run did not end on SIGTERM"
done
rm -f "$CONF/tovan.dat"

# With a session bus the run is one of its connections.
dbus-daemon --session --nofork --print-address=1 >"$TMP/bus" 2>"$TMP/bus.err" & BUS=$!; PIDS+=("$BUS")
wait_until '[ -s "$TMP/bus" ]' 10 || { fail "the test's bus did not start: $(cat "$TMP/bus.err")"; finish; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$TMP/bus")
bus_pids() {
  local n
  for n in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '":[0-9.]*"' | tr -d '"'); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$n" 2>/dev/null | awk '/uint32/ { print $2 }'
  done
}
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
if wait_until 'bus_pids | grep -qx "$SAVER"' 20; then
  pass "with a session bus the run connects to it"
else
  fail "with a session bus the run did not connect to it"
fi
wait_until picture_shown 20 || fail "no picture with a session bus"
[ -z "$(display_buses | grep -vx "$BUS")" ] && pass "no second bus beside the session's" || fail "a bus was started beside the session's"
kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 10
finish

# MATE's screen saver (Debian's mate-screensaver, run as an unprivileged user, since it
# never locks for root) with Brightfolio chosen as its theme, end to end: a session bus
# and settings of the test's own, the theme file in a data folder put first in
# XDG_DATA_DIRS, and its program a link in a saver folder MATE trusts, as the package
# installs them. `mate-screensaver-command --activate` shows the slideshow in MATE's
# window over the desktop, `--deactivate` ends it and nothing of the program is left.
# With MATE's lock on, a key brings up MATE's password dialog over the run, which
# never becomes the guard, whether Brightfolio's own protection is off or on, and goes
# on once the dialog is cancelled. A theme whose program exits at once first shows
# that the check sees no picture when there is none. Screenshots: mate-stand-in,
# mate-slideshow, mate-lock-dialog, mate-lock-dialog-protected.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
for tool in mate-screensaver mate-screensaver-command dbus-daemon gsettings setpriv; do
  command -v "$tool" >/dev/null || { echo "no $tool (scripts/install-deps.sh): skipped"; exit 77; }
done
HACKS=/usr/libexec/xscreensaver
[ -d "$HACKS" ] && [ -w "$HACKS" ] || { echo "$HACKS is not writable: skipped"; exit 77; }
unprivileged_user || { echo "no unprivileged user to run mate-screensaver as: skipped"; exit 77; }
own_display

# The themes' programs, links in the trusted folder that go with the test.
NAME=brightfolio-test-$$
LINKS=("$HACKS/$NAME" "$HACKS/$NAME-none")
trap 'rm -f "${LINKS[@]}"; cleanup' EXIT
# (A test killed on its timeout removes them too.)
trap 'exit 143' TERM INT HUP
ln -s "$BIN" "$HACKS/$NAME"
ln -s /bin/true "$HACKS/$NAME-none"
mkdir -p "$UTMP/data/applications/screensavers"
for link in "${LINKS[@]}"; do
  sed "s|@BF_HACK_PROGRAM@|$link|g" "$SRC/data/brightfolio-screensaver.desktop.in" \
    > "$UTMP/data/applications/screensavers/${link##*/}.desktop"
done

# MATE hands its themes' programs no XDG_* variables: the run reads its settings from
# HOME's .config, and finds no runtime folder.
user_run_folders 30
USER_ENV=(PATH=/usr/bin:/bin HOME="$UTMP/home" XDG_CONFIG_HOME="$UTMP/home/.config"
  XDG_RUNTIME_DIR="$UTMP/run" DISPLAY="$DISPLAY"
  XDG_DATA_DIRS="$UTMP/data:/usr/local/share:/usr/share" XDG_CONFIG_DIRS=/etc/xdg
  XDG_CURRENT_DESKTOP=MATE GSETTINGS_BACKEND=keyfile
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$UTMP/run/no-system-bus")
mkdir -p "$UTMP/home/.config"
mv "$UTMP/config/brightfolio" "$UTMP/home/.config/"
convert -size 640x360 xc:'#ff0000' BMP3:"$UTMP/pictures/A.BMP"
write_password_record "$UTMP/home/.config/brightfolio" 0
user_owns
# The user's programs run directly under setpriv, so that their pids are theirs and they
# end with the test.
AS=(setpriv --pdeathsig TERM)
[ "$(id -u)" = 0 ] && AS+=(--reuid "$TEST_USER" --regid "$(id -g "$TEST_USER")" --clear-groups)
as_user() { "${AS[@]}" env -i "${USER_ENV[@]}" "$@"; }

as_user dbus-daemon --session --nofork --print-address=1 >"$TMP/bus" 2>"$TMP/bus.err" & PIDS+=("$!")
wait_until '[ -s "$TMP/bus" ]' 10 || { fail "no session bus: $(cat "$TMP/bus.err")"; finish; }
USER_ENV+=(DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$TMP/bus")")
set_mate() { as_user gsettings set org.mate.screensaver "$@" || fail "gsettings set $*"; }
set_mate mode single
set_mate themes "['screensavers-$NAME-none']"
set_mate lock-enabled false
set_mate lock-delay 0
set_mate idle-activation-enabled false

start_desktop 120
as_user mate-screensaver --no-daemon --debug >"$TMP/mate.log" 2>&1 & MATE=$!; PIDS+=("$MATE")
mate_cmd() { as_user mate-screensaver-command "$@" 2>>"$TMP/mate-command.err"; }
wait_until 'mate_cmd --query 2>/dev/null | grep -q inactive' 15 \
  || { fail "mate-screensaver does not answer: $(tail -n 5 "$TMP/mate.log")"; finish; }
active() { mate_cmd --query | grep -q 'is active'; }
# Covered: MATE's window hides the desktop (nothing on screen but black and red).
covered() { look; [ "${SEEN_DESKTOP:-1}" = 0 ]; }
# The picture (640x360, shown at its size) in MATE's window.
picture() { covered && [ "${SEEN_RED:-0}" -gt $(( 640 * 360 * 9 / 10 )) ]; }
# The program's processes: the user's runs, with the test's HOME.
GUARD_EXE=$(readlink -f "$GUARD")
runs() {
  local p exe
  for p in $(pgrep -u "$TEST_USER"); do
    exe=$(readlink "/proc/$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$BIN" ] || [ "$exe" = "$GUARD_EXE" ] || continue
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$UTMP/home" && echo "$p"
  done | tr '\n' ' ' | sed 's/ $//'
}
guards() {
  local p
  for p in $(runs); do [ "$(readlink "/proc/$p/exe")" = "$GUARD_EXE" ] && echo "$p"; done
}
job_started() { grep -q "Setting command for job: '$1 --root'" "$TMP/mate.log"; }
deactivate() {  # deactivate WHAT
  mate_cmd --deactivate >/dev/null
  wait_until '! active' 10 && pass "$1: --deactivate ends MATE's saver" || fail "$1: MATE stays active"
  wait_until '[ -z "$(runs)" ]' 10 && pass "$1: nothing of the program is left" \
    || fail "$1: processes left: $(runs)"
}

# The check first: a theme whose program exits at once leaves MATE's window without a
# picture.
mate_cmd --activate >/dev/null
wait_until active 10 || fail "stand-in: --activate did not activate MATE"
wait_until covered 10 || fail "stand-in: MATE's window does not cover the desktop"
wait_until "job_started '$HACKS/$NAME-none'" 5 || fail "stand-in: MATE did not run the theme's program"
# (A few seconds for it: the slideshow below shows its picture well within them.)
wait_until picture 3 && fail "stand-in: the check sees a picture where there is none" \
  || pass "stand-in: with a program that exits at once MATE's window shows no picture ($SEEN_RED red pixels, $SEEN_DESKTOP of the desktop)"
look mate-stand-in
deactivate "stand-in"

# Brightfolio chosen: its slideshow in MATE's window.
set_mate themes "['screensavers-$NAME']"
mate_cmd --activate >/dev/null
wait_until active 10 || fail "--activate did not activate MATE"
wait_until "job_started '$HACKS/$NAME'" 10 && pass "MATE runs the theme's program with --root" \
  || fail "MATE ran no command for the theme: $(grep -m1 'Setting command' "$TMP/mate.log")"
wait_until picture 15 && pass "the slideshow shows in MATE's window ($SEEN_RED red pixels, $SEEN_DESKTOP of the desktop)" \
  || fail "no slideshow in MATE's window ($SEEN_RED red pixels, $SEEN_DESKTOP of the desktop)"
look mate-slideshow
[ -n "$(runs)" ] && pass "the program runs under MATE (pid $(runs))" || fail "the program is not running"
[ -z "$(guards)" ] && pass "the run is not the guard" || fail "the run became the guard: $(guards)"
deactivate "unlocked"

# MATE's lock on: a key asks for the password in MATE's dialog while the run stays a
# plain one, with Brightfolio's own protection off (as it goes with a host's lock) and
# left on; once the dialog is cancelled the slideshow goes on.
set_mate lock-enabled true
dialog() { pgrep -u "$TEST_USER" -f '^/usr/lib/mate-screensaver/mate-screensaver-dialog' | head -n1; }
read -r sw sh <<<"$(screen_size | tr x ' ')"
DIALOG_BOX="400x240+$(( sw / 2 - 200 ))+$(( sh / 2 - 120 ))"
locked_round() {  # locked_round PROT WHAT SHOT
  local what=$2 run
  write_password_record "$UTMP/home/.config/brightfolio" "$1"
  [ "$(id -u)" = 0 ] && chown "$TEST_USER" "$UTMP/home/.config/brightfolio/tovan.dat"
  mate_cmd --activate >/dev/null
  wait_until active 10 || fail "$what: --activate did not activate MATE"
  wait_until picture 15 || fail "$what: no slideshow in MATE's window ($SEEN_RED red pixels)"
  run=$(runs)
  [ -n "$run" ] || fail "$what: the program is not running"
  [ -z "$(guards)" ] && pass "$what: the run is not the guard" || fail "$what: the run became the guard: $(guards)"
  xdotool key a
  wait_until '[ -n "$(dialog)" ]' 10 && pass "$what: a key brings up MATE's password dialog (pid $(dialog))" \
    || fail "$what: no password dialog: $(grep -i -m3 'dialog\|lock' "$TMP/mate.log")"
  # The dialog is drawn at the screen's centre, on MATE's own background (which has
  # the desktop's colours, so only the picture's going counts).
  wait_until 'region_drawn "$DIALOG_BOX" && look && [ "$SEEN_RED" = 0 ]' 10 \
    && pass "$what: MATE's password dialog is drawn in place of the picture" \
    || fail "$what: no dialog drawn at the screen's centre ($SEEN_RED red pixels)"
  look "$3"
  active && pass "$what: a key does not end MATE's saver" || fail "$what: MATE ended on a key without a password"
  [ -z "$(guards)" ] && pass "$what: the run never became the guard" \
    || fail "$what: the run became the guard: $(guards)"
  [ "$(runs)" = "$run" ] && pass "$what: the same run waits behind the dialog" \
    || fail "$what: the run behind the dialog changed: '$run' then '$(runs)'"
  xdotool key Escape
  wait_until '[ -z "$(dialog)" ]' 10 || fail "$what: Escape leaves MATE's dialog up"
  wait_until picture 10 && pass "$what: with the dialog cancelled the slideshow goes on" \
    || fail "$what: no picture after the dialog ($SEEN_RED red pixels)"
  [ "$(runs)" = "$run" ] || fail "$what: another run after the dialog: '$run' then '$(runs)'"
  deactivate "$what"
}
locked_round 0 "locked" mate-lock-dialog
locked_round 1 "locked, Brightfolio's protection on" mate-lock-dialog-protected
[ -z "$(keys_elsewhere)" ] && pass "no key reached another program" \
  || fail "keys reached another program: $(keys_elsewhere)"
figures

kill "$MATE" 2>/dev/null; wait "$MATE" 2>/dev/null
[ "$FAILS" = 0 ] || { echo "--- mate-screensaver said:"; grep -v -E 'geometry|move_resize' "$TMP/mate.log" | tail -n 30; }
finish

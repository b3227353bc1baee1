# Shared helpers of the window tests. Each test is run as
#   bash TEST.sh BRIGHTFOLIO SOURCE_DIR XPROBE
# and brings its own X servers: `own_display` starts one on a display number nobody
# holds, so the tests run side by side and never touch another server (nor the
# session's: DISPLAY is dropped here). ctest runs most tests twice, on a bare server
# (x11.NAME) and with a window manager (x11.NAME.wm, BF_WM_PASS set): there
# own_display starts the one BF_TEST_WM names (openbox unless told otherwise).
set -u
BIN=$(readlink -f "$1")
SRC=$2
XPROBE=$3
unset DISPLAY
TEST_WM=""  # the pass's window manager; empty on the bare pass
if [ -n "${BF_WM_PASS:-}" ]; then
  TEST_WM=${BF_TEST_WM:-openbox}
  [ "$TEST_WM" = none ] && { echo "the window-manager pass is off (BF_TEST_WM=none): skipped"; exit 77; }
  command -v "$TEST_WM" >/dev/null || { echo "$TEST_WM is not installed: skipped"; exit 77; }
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh): skipped"; exit 77; }
TMP=$(mktemp -d)
trap 'cleanup' EXIT
PIDS=()
# Whether process $1 is still this test's: a descendant of this shell, or one whose
# environment names the test's folders. Process ids come round again (on a busy
# machine within minutes), so an id kept from a process that has ended may by now
# be another test's, its guard say, which a kill would end.
ours() {  # ours PID
  local p=$1 n=0
  while [ -n "$p" ] && [ "$p" -gt 1 ] && [ "$n" -lt 64 ]; do
    [ "$p" = "$$" ] && return 0
    p=$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | cut -d' ' -f2)
    n=$((n + 1))
  done
  { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qF -e "$TMP" ${UTMP:+-e "$UTMP"}
}
cleanup() {
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && ours "$p" && kill "$p" 2>/dev/null; done
  # The window-manager pass keeps its shots apart: the two passes run at once.
  local shots=${BF_SHOT_DIR:-}
  [ -n "$shots" ] && [ -n "$TEST_WM" ] && shots=$shots/$TEST_WM
  if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$TMP"/*.png "$shots"/ 2>/dev/null; fi
  rm -rf "$TMP" "${USER_DIRS[@]:-}"
}
export XDG_CONFIG_HOME=$TMP/config
export XDG_RUNTIME_DIR=$TMP/run
export SDL_AUDIODRIVER=dummy
# The tests' X servers are X sessions, whatever session runs the tests: a protected
# run would otherwise lock the session the tests were started from.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
mkdir -p "$XDG_CONFIG_HOME/brightfolio" "$XDG_RUNTIME_DIR" "$TMP/images"
chmod 700 "$XDG_RUNTIME_DIR"
CONF=$XDG_CONFIG_HOME/brightfolio
FAILS=0

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# own_display [WxHxDEPTH] [WM]: an X server of the test's own (1280x720x24 unless
# told), on a free display number Xvfb picks itself (-displayfd), with the pass's
# window manager, or WM ("none": bare whatever the pass). Sets DISPLAY. The server
# and its window manager end with the test, also when the test is killed. A server
# that does not come up fails the test.
own_display() {
  local screen=${1:-1280x720x24} wm=${2:-$TEST_WM} out n=""
  out=$(mktemp "$TMP/.display.XXXXXX")
  # -noreset: the server would reset, refusing connections, whenever its last client goes.
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp \
    3>"$out" 2>"$out.log" & PIDS+=($!)
  wait_until 'read -r n <"$out" || ! kill -0 "${PIDS[-1]}" 2>/dev/null' 10
  if [ -z "$n" ]; then
    echo "FAIL: no X server ($screen): $(tail -n 3 "$out.log")"; exit 1
  fi
  export DISPLAY=":$n"
  [ "$wm" = none ] || [ -z "$wm" ] || start_wm "$wm"
}

# start_wm NAME: the window manager NAME on $DISPLAY, ended with the test; returns when
# it manages the screen.
start_wm() {
  local log=$TMP/$1-${DISPLAY#:}.log
  if [ "$1" = xfwm4 ]; then
    # xfwm4 reads its settings over D-Bus: a session bus of its own.
    setpriv --pdeathsig TERM dbus-daemon --session --nofork --print-address=3 3>"$TMP/.bus" & PIDS+=($!)
    wait_until '[ -s "$TMP/.bus" ]' 5
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$TMP/.bus") setpriv --pdeathsig TERM xfwm4 >"$log" 2>&1 & PIDS+=($!)
  else
    setpriv --pdeathsig TERM "$1" >"$log" 2>&1 & PIDS+=($!)
  fi
  wait_until '[ -n "$(wm_name)" ]' 10 && return 0
  echo "FAIL: $1 did not start on $DISPLAY: $(tail -n 3 "$log")"; exit 1
}

# Settings enabling only the given effect numbers.
write_ini() {  # write_ini "EFFECTS" "EXTRA LINES"
  local effects=$1 extra=${2:-}
  {
    echo "[tovan]"
    echo "ImgDir=$TMP/images/"
    for slot in $(seq 0 24); do
      local on=" 0"
      for e in $effects; do [ "$e" -eq $((slot + 1)) ] && on="-1"; done
      printf 'Se%03d=%s\n' "$slot" "$on"
    done
    [ -n "$extra" ] && printf '%s\n' "$extra"
  } > "$CONF/tovan.INI"
}

# The data file of a run: three empty reserved texts, the password "secret"
# scrambled with the data file's key, protection on (PROT 1, the default) or off (0),
# in FOLDER (default: the run's settings folder).
write_password_record() {  # write_password_record [FOLDER] [PROT]
  printf '\x00\x00\x00\x00\x00\x00\x06\x00\x1d\x0a\x01\x05\x04\x18%b\x00' "\\x0${2:-1}" \
    > "${1:-$CONF}/tovan.dat"
}

# What the screen shows, read by the probe (xwd draws Qt's dialogs black under a
# window manager).
grab() { "$XPROBE" screenshot "$1"; }

# The colour of a screen pixel as rrggbb.
pixel() {
  grab "$TMP/.px.ppm" && convert "$TMP/.px.ppm" -format "%[hex:p{$1,$2}]" info: 2>/dev/null \
    | tr 'A-F' 'a-f' | cut -c1-6
}

# The colours of several screen pixels from one screenshot: pixels X1 Y1 X2 Y2 ...
pixels() {
  local fmt=""
  while [ $# -ge 2 ]; do fmt="$fmt%[hex:p{$1,$2}] "; shift 2; done
  grab "$TMP/.px.ppm" && convert "$TMP/.px.ppm" -format "$fmt" info: 2>/dev/null | tr 'A-F' 'a-f' \
    | awk '{for (i = 1; i <= NF; i++) printf "%s ", substr($i, 1, 6); print ""}'
}

shot() { grab "$TMP/.shot.ppm" && convert "$TMP/.shot.ppm" "$TMP/$1.png"; }

# The geometry WxH+X+Y of the (client) window titled $1, as the screen shows it.
window_geometry() {
  "$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
    '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t { print $2; exit }'
}

# The DPI Qt lays forms out at: QT_FONT_DPI, else Xft.dpi, else 96.
dpi() {
  local d=${QT_FONT_DPI:-}
  [ -z "$d" ] && d=$(xrdb -query 2>/dev/null | awk '$1 == "Xft.dpi:" {print int($2); exit}')
  echo "${d:-96}"
}
# Twips (1/1440 inch, the unit the forms are laid out in) as pixels at that DPI.
px() { echo $(( ($1 * $(dpi) + 720) / 1440 )); }
# Clicks a point given in twips from the top left corner of the window titled $1,
# plus some pixels downwards.
click_in() {  # click_in TITLE X_TWIPS Y_TWIPS [EXTRA_Y_PX]
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  xdotool mousemove $((x + $(px "$2"))) $((y + $(px "$3") + ${4:-0})) click 1
}
# Clicks the centre of a control of the window titled $1, given in twips.
click_centre() { click_in "$1" $(($2 + $4 / 2)) $(($3 + $5 / 2)); }  # TITLE X Y W H
# The settings dialog's effect box at (X, Y) in its Frame6 at (210, 330), clicked on
# its tick mark.
click_box() { click_in "Settings" $((210 + $1 + 120)) $((330 + $2 + 127)); }  # X Y

# Runs COMMAND (a string, evaluated) every 0.05 s until it succeeds, for up to TIMEOUT
# seconds (fractions allowed); its status then. Tests wait for the state they check
# with it, never for the clock: a machine under load only makes the wait longer.
# A try begun before the deadline counts, however long it takes. With BF_WAIT_LOG set
# each wait says on standard error how long it took.
wait_until() {  # wait_until COMMAND TIMEOUT
  local t0 deadline
  t0=$(now_ms)
  deadline=$(( t0 + $(awk -v t="$2" 'BEGIN { printf "%d", t * 1000 }') ))
  while :; do
    if eval "$1"; then
      [ -n "${BF_WAIT_LOG:-}" ] && echo "wait_until: $(( $(now_ms) - t0 )) ms: $1" >&2
      return 0
    fi
    if [ "$(now_ms)" -ge "$deadline" ]; then
      [ -n "${BF_WAIT_LOG:-}" ] && echo "wait_until: timed out after $2 s (lines ${BASH_LINENO[*]}): $1" >&2
      return 1
    fi
    sleep 0.05  # the poll's pace
  done
}

# Waits until the window titled $1 is on screen (or, with "gone", off it) for up
# to $2 seconds.
wait_for() {  # wait_for "TITLE" SECONDS [gone]
  local t
  printf -v t '%q' "$1"
  if [ "${3:-}" = gone ]; then wait_until "! window_up $t" "$2"
  else wait_until "window_up $t" "$2"; fi
}
window_up() { [ -n "$(window_geometry "$1")" ]; }

# True when the screen's region WxH+X+Y shows a window drawn as dialogs are: mostly
# light background with some dark text on it (a window that does not paint shows
# what lies behind it).
region_drawn() {
  local light dark
  grab "$TMP/.win.ppm" || return 1
  light=$(convert "$TMP/.win.ppm" -crop "$1" +repage -colorspace gray -threshold 75% \
    -format '%[fx:mean]' info:)
  dark=$(convert "$TMP/.win.ppm" -crop "$1" +repage -colorspace gray -negate -threshold 70% \
    -format '%[fx:mean]' info:)
  awk -v l="$light" -v d="$dark" 'BEGIN { exit !(l > 0.5 && d > 0.002 && d < 0.3) }'
}

# The same for the window titled $1.
window_drawn() {
  local g
  g=$(window_geometry "$1"); [ -n "$g" ] && region_drawn "$g"
}

# The running window manager's name, or nothing on a bare X server.
wm_name() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/{print $NF}')
  [ -n "$id" ] && xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"/\1/p'
}

screen_size() { xdpyinfo | awk '/dimensions:/{print $2}'; }

# Waits until the saver's window is mapped (up to $1 seconds).
wait_window() {
  wait_until '"$XPROBE" mapped-windows 2>/dev/null | grep -q Brightfolio' "${1:-10}"
}

# Waits until pixel (x, y) shows colour $3 (up to $4 seconds).
wait_pixel() {
  wait_until "[ \"\$(pixel $1 $2)\" = $3 ]" "${4:-10}"
}

# Waits for a process to end and sets STATUS to its exit status (or "running").
# Not in a subshell: only this shell can wait for its children.
wait_exit() {  # wait_exit PID SECONDS
  STATUS=running
  wait_until "! kill -0 $1 2>/dev/null" "$2" || return 0
  wait "$1"; STATUS=$?
}

# The title of the window that keys typed now reach (the focus, or on a bare server
# the window under the pointer when the focus follows it); wait_focus waits until it
# is the window titled $1, so that keys typed next go there.
focused() { "$XPROBE" focused 2>/dev/null | tr -s ' '; }
wait_focus() {  # wait_focus TITLE SECONDS
  local t
  printf -v t '%q' "$(tr -s ' ' <<<"$1")"
  wait_until "[ \"\$(focused)\" = $t ]" "$2"
}

# Waits until the window titled $1 is drawn (see region_drawn) at a place that held
# between two reads: mapped, placed by the window manager, painted. Up to $2 seconds.
wait_drawn() {  # wait_drawn TITLE SECONDS
  local t
  printf -v t '%q' "$1"
  SETTLED_AT=""
  wait_until "window_settled $t" "$2"
}
window_settled() {
  local g
  g=$(window_geometry "$1")
  [ -n "$g" ] || return 1
  [ "$g" = "$SETTLED_AT" ] && region_drawn "$g" && return 0
  SETTLED_AT=$g
  return 1
}

# The keyboard is held by some client: another one cannot take it.
keyboard_held() { ! "$XPROBE" keyboard-grabbable >/dev/null 2>&1; }
pointer_held() { ! "$XPROBE" pointer-grabbable >/dev/null 2>&1; }

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo "${t%???}"; }

# Programs that refuse to run as root (sway, XScreenSaver) run as an unprivileged
# user: this one when it is not root, else the system user NAME (bftest unless told),
# made when missing. A test whose figures count the user's tasks takes a user of its
# own: the other tests' runs are that user's tasks too.
# Sets TEST_USER and AS_USER (a command prefix that runs as that user with an empty
# environment), and UTMP, a folder of that user's for its files (removed at the end).
# False when there is no such user to be had.
unprivileged_user() {  # unprivileged_user [NAME]
  local name=${1:-bftest}
  if [ "$(id -u)" != 0 ]; then
    TEST_USER=$(id -un)
    AS_USER=(env -i)
  else
    command -v useradd >/dev/null && command -v runuser >/dev/null || return 1
    # Tests run side by side: one makes the user, the others wait for it.
    ( flock 9
      id "$name" >/dev/null 2>&1 || useradd --system --create-home --home-dir "/var/tmp/$name-home" \
        --shell /bin/sh "$name" ) 9>/tmp/.brightfolio-test-user.lock
    id "$name" >/dev/null 2>&1 || return 1
    TEST_USER=$name
    AS_USER=(runuser -u "$name" -- env -i)
  fi
  UTMP=$(mktemp -d /tmp/brightfolio-user.XXXXXX) || return 1
  chmod 755 "$UTMP"
  [ "$(id -u)" = 0 ] && chown "$TEST_USER" "$UTMP"
  USER_DIRS+=("$UTMP")
  return 0
}
USER_DIRS=()

# After unprivileged_user: the folders of a run as that user under UTMP (settings with
# effect 1 alone and a display time of DELAY seconds, runtime, pictures, home) and
# USER_ENV, the whole environment such a run gets. Pictures and the password record
# are the caller's to add before user_owns gives it all to the user.
user_run_folders() {  # user_run_folders DELAY
  mkdir -p "$UTMP/config/brightfolio" "$UTMP/run" "$UTMP/pictures" "$UTMP/home"
  {
    echo "[tovan]"
    echo "ImgDir=$UTMP/pictures/"
    for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" = 0 ] && echo -1 || echo ' 0')"; done
    echo "DelayOption=$1"
  } > "$UTMP/config/brightfolio/tovan.INI"
  USER_ENV=(PATH=/usr/bin:/bin HOME="$UTMP/home" XDG_CONFIG_HOME="$UTMP/config"
    XDG_RUNTIME_DIR="$UTMP/run" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy)
}
user_owns() {
  [ "$(id -u)" = 0 ] && chown -R "$TEST_USER" "$UTMP"
  chmod 700 "$UTMP/run"
}

finish() {
  if [ "$FAILS" -gt 0 ]; then echo "$FAILS check(s) failed"; exit 1; fi
  echo "all checks passed"
  exit 0
}

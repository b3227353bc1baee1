# What the window tests of the guard share, sourced after lib.sh: a server of the
# test's own with a window manager or none, "the desktop" (a full-screen window in a
# green and blue check, which the checks look for in every screenshot) with another
# program's window that counts the keys it gets, a protected run over it, and the
# figures the issue's note wants (kills, screenshots, desktop pixels seen, foreign
# grabs that succeeded).

GUARD=$(dirname "$BIN")/brightfolio-guard
[ -x "$GUARD" ] || { echo "no $GUARD beside the program: skipped"; exit 77; }
KILLS=0 SHOTS=0 DESKTOP_SEEN=0 GRABS_TRIED=0 GRABS_WON=0

# A server of the pass's own (lib.sh's own_display) with the window manager WM
# ("none": bare); end_display ends it and its window manager before the next pass.
pass_display() {  # pass_display WxHxDEPTH WM
  FIRST_PID=${#PIDS[@]}
  own_display "$1" "$2"
}
end_display() {
  local p
  for p in "${PIDS[@]:$FIRST_PID}"; do ours "$p" && kill "$p" 2>/dev/null; done
}

# The window managers of this pass: none on the bare pass; on the window-manager
# pass the one it names, and openbox and metacity, which the lock is shown under.
pass_wms() {
  if [ -z "$TEST_WM" ]; then echo none; return; fi
  local wm
  for wm in "$TEST_WM" openbox metacity; do
    command -v "$wm" >/dev/null && echo "$wm"
  done | awk '!seen[$0]++'
}

# The desktop, and another program's focused window that counts keys and clicks.
start_desktop() {  # start_desktop SECONDS_TO_WATCH
  "$XPROBE" desktop-window >"$TMP/desktop.id" & DESKTOP=$!; PIDS+=("$DESKTOP")
  "$XPROBE" watch-input "$1" 20 20 >"$TMP/watch.txt" & WATCH=$!; PIDS+=("$WATCH")
  wait_until 'grep -q watching "$TMP/watch.txt" && [ -s "$TMP/desktop.id" ]' 5
}
keys_elsewhere() { grep -E '^keys' "$TMP/watch.txt" | tail -n1; }
# No key or click typed meanwhile reached that window.
no_keys_elsewhere() {  # no_keys_elsewhere [WHAT]
  [ "$(keys_elsewhere)" = "" ] || [ "$(keys_elsewhere)" = "keys 0 clicks 0" ] \
    && pass "${1:+$1: }no key reached the other window" || fail "${1:+$1: }the other window got $(keys_elsewhere)"
}
# A pass's end: no_keys_elsewhere, then the desktop, the watch and the pass's server go.
end_desktop_pass() {  # end_desktop_pass WHAT
  no_keys_elsewhere "$1"
  kill "$WATCH" "$DESKTOP" 2>/dev/null
  end_display
}

# One screenshot: sets SEEN_DESKTOP and SEEN_RED (pixel counts), kept as NAME.png.
look() {  # look [NAME]
  "$XPROBE" watch-desktop 0 100 "$TMP/.look" >"$TMP/.look.txt"
  read -r _ _ SEEN_DESKTOP SEEN_RED <<<"$(grep '^sample' "$TMP/.look.txt")"
  SHOTS=$((SHOTS + 1))
  [ -n "${1:-}" ] && convert "$TMP/.look-last.ppm" "$TMP/$1.png"
  return 0
}

# Screenshots every 100 ms for SECONDS: sets WORST (desktop pixels, the most in one
# frame) and counts them; the worst frame is kept as NAME.png.
watch() {  # watch NAME SECONDS
  "$XPROBE" watch-desktop $(($2 * 1000)) 100 "$TMP/.watch" >"$TMP/$1.samples"
  WORST=$(awk '$1 == "worst" { print $2 }' "$TMP/$1.samples")
  local n
  n=$(awk '$1 == "samples" { print $2 }' "$TMP/$1.samples")
  SHOTS=$((SHOTS + n))
  DESKTOP_SEEN=$((DESKTOP_SEEN + WORST))
  convert "$TMP/.watch-worst.ppm" "$TMP/$1.png"
}

# Kills the slideshow with SIGNAL and times its return in the background, into FILE
# (xprobe watch-back: the guard's new child, its window mapped in the cover, its first
# drawing that shows the picture, each in ms from the kill); returns once the signal
# is sent. back_figures FILE then sets BACK_PROCESS_MS, BACK_WINDOW_MS, BACK_MS (-1
# for what did not come within SECONDS), BACK_PID (the new child) and BACK_WINDOW_PID
# (the window's client's process; -1 when the server cannot tell).
kill_and_time_back() {  # kill_and_time_back SIGNAL OLD SECONDS FILE
  local cover
  cover=$(cover_id)
  "$XPROBE" watch-back "$RUN" "$2" "$(kill -l "$1")" "${cover:-0}" $(($3 * 1000)) >"$4" 2>&1 &
  BACKER=$!
  wait_until "grep -q '^killed' $(printf '%q' "$4") || ! kill -0 $BACKER 2>/dev/null" 10
  grep -q '^killed' "$4" || kill "-$1" "$2"  # the probe could not start: the kill all the same
}
back_figures() {  # back_figures FILE
  wait "$BACKER" 2>/dev/null
  read -r BACK_PROCESS_MS BACK_PID <<<"$(awk '$1 == "process" { print $2, $3; exit }' "$1")"
  read -r BACK_WINDOW_MS BACK_WINDOW_PID <<<"$(awk '$1 == "window" { print $2, $4; exit }' "$1")"
  BACK_MS=$(awk '$1 == "picture" { print $2; exit }' "$1")
  BACK_PROCESS_MS=${BACK_PROCESS_MS:--1} BACK_WINDOW_MS=${BACK_WINDOW_MS:--1} BACK_MS=${BACK_MS:--1}
  BACK_WINDOW_PID=${BACK_WINDOW_PID:--1}
}
# The guard's full-screen cover window.
cover_id() {
  "$XPROBE" mapped-windows | awk -v g="$(screen_size)+0+0" '$2 == g && $3 == "Brightfolio" && NF == 3 { print $1; exit }'
}

# Foreign grabs, as another client would try them: GRABBED is how many succeeded.
try_grabs() {  # try_grabs COUNT
  GRABBED=0
  for _ in $(seq 1 "$1"); do
    "$XPROBE" keyboard-grabbable >/dev/null && GRABBED=$((GRABBED + 1))
    "$XPROBE" pointer-grabbable >/dev/null && GRABBED=$((GRABBED + 1))
    GRABS_TRIED=$((GRABS_TRIED + 2))
  done
  GRABS_WON=$((GRABS_WON + GRABBED))
}

# The same, in the background while something else watches: every 100 ms for
# SECONDS into FILE; count_grabs FILE adds them up and sets GRABBED.
grab_loop() {  # grab_loop SECONDS FILE
  local end=$(( $(now_ms) + $1 * 1000 ))
  while [ "$(now_ms)" -lt "$end" ]; do
    "$XPROBE" keyboard-grabbable 2>/dev/null | head -c 4
    "$XPROBE" pointer-grabbable 2>/dev/null | head -c 4
    sleep 0.1  # an attacker's pace: a try every 100 ms
  done >"$2"
}
count_grabs() {  # count_grabs FILE
  local tried won
  tried=$(grep -o 'held\|grab' "$1" | wc -l)
  won=$(grep -o 'grab' "$1" | wc -l)
  GRABS_TRIED=$((GRABS_TRIED + tried))
  GRABS_WON=$((GRABS_WON + won))
  GRABBED=$won
}

# The geometry of a message box (a Brightfolio window that is not a cover).
message_box() {
  "$XPROBE" mapped-windows | awk '$NF == "Brightfolio" && $3 == "Brightfolio" { print $2 }' \
    | grep -vx "$(screen_size)+0+0" | head -n1
}

# A protected run of one pure red picture over the desktop; sets RUN (the process
# hosts signal: the guard, once the saver has become it). Waits for the picture.
start_run() {  # start_run [EXTRA INI LINES]
  convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
  write_ini "1" "DelayOption=30
${1:-}"
  write_password_record
  xdotool mousemove 5 5
  "$BIN" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
  wait_until 'look; [ "${SEEN_RED:-0}" -gt 0 ]' 10
  [ "$(readlink "/proc/$RUN/exe")" = "$(readlink -f "$GUARD")" ] || fail "the saver did not become the guard"
}
slideshow() { pgrep -P "$RUN" | head -n1; }
# Waits up to SECONDS for a slideshow other than OLD; prints it.
next_slideshow() {  # next_slideshow OLD SECONDS
  wait_until "s=\$(slideshow); [ -n \"\$s\" ] && [ \"\$s\" != '$1' ]" "$2" && echo "$s"
}

# Keys typed now reach the guard (its password check opens), not another window; the
# check is cancelled again.
keys_go_to_the_guard() {  # keys_go_to_the_guard WHAT
  xdotool type --delay 20 "abc"
  if wait_for "Password Protection" 3; then
    xdotool key alt+c
    wait_for "Password Protection" 3 gone || fail "$1: the check did not close"
    wait_until keyboard_held 3
  else
    fail "$1: keys typed did not reach the guard"
  fi
}

# The right password ends the run: status 0, and no process of the program is left.
end_with_password() {  # end_with_password WHAT
  xdotool key shift
  wait_for "Password Protection" 5 || { fail "$1: no password check"; kill -KILL "$RUN"; return; }
  wait_focus "Password Protection" 5
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$RUN" 5
  [ "$STATUS" = 0 ] && pass "$1: the password ends the run with status 0" \
    || { fail "$1: status after the password: $STATUS"; kill -KILL "$RUN" 2>/dev/null; }
  local left
  left=$(program_processes)
  [ -z "$left" ] && pass "$1: no process of the program is left" || fail "$1: processes left: $left"
}

# Processes of this test's runs (the program or the guard, with this test's runtime
# folder).
program_processes() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$BIN" ] || [ "$exe" = "$(readlink -f "$GUARD")" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "${p#/proc/}"
  done | tr '\n' ' '
}

figures() {
  echo "figures: kills $KILLS, screenshots $SHOTS, desktop pixels seen $DESKTOP_SEEN," \
    "foreign grabs tried $GRABS_TRIED, succeeded $GRABS_WON"
}

# A server of the pass's own with several X screens (lib.sh's own_display has one):
# screens_display WM SCREEN... (each WxHxDEPTH). Sets DISPLAY; end_display ends it.
screens_display() {  # screens_display WM WxHxD [WxHxD...]
  local wm=$1 out n="" args=() i=0; shift
  FIRST_PID=${#PIDS[@]}
  for s in "$@"; do args+=(-screen "$i" "$s"); i=$((i + 1)); done
  out=$(mktemp "$TMP/.display.XXXXXX")
  setpriv --pdeathsig TERM Xvfb -displayfd 3 "${args[@]}" -noreset -nolisten tcp 3>"$out" 2>"$out.log" & PIDS+=($!)
  wait_until 'read -r n <"$out" || ! kill -0 "${PIDS[-1]}" 2>/dev/null' 10
  [ -n "$n" ] || { echo "FAIL: no X server ($*): $(tail -n 3 "$out.log")"; exit 1; }
  export DISPLAY=":$n"
  [ "$wm" = none ] || start_wm "$wm"
}

# An attack of another client's (xprobe attack KIND COUNT INTERVAL_MS LINGER_MS [ARG
# [TEXT]]) in the background; ATTACK is its process, its report goes to FILE.
attack() {  # attack FILE KIND COUNT INTERVAL_MS LINGER_MS [ARG [TEXT]]
  local file=$1; shift
  "$XPROBE" attack "$@" >"$file" & ATTACK=$!; PIDS+=("$ATTACK")
}
attacks_done() { awk '$1 == "attacks" { print $2 }' "$1"; }
attacks_won() { awk '$1 == "won" { print $2 }' "$1"; }

# No desktop pixel on screen now.
screen_clean() { look; [ "$SEEN_DESKTOP" = 0 ]; }

# One row of figures: what was tried, the screenshots, the most desktop pixels in one,
# the frames that showed any, the foreign grabs won.
row() {  # row NAME ATTACKS SHOTS WORST FRAMES GRABS_WON
  echo "row: $1: attacks $2, screenshots $3, desktop pixels (worst frame) $4, frames showing the desktop $5, foreign grabs won $6"
}
frames_seen() { awk '$1 == "sample" && $3 > 0 { n++ } END { print n + 0 }' "$1"; }
samples_in() { awk '$1 == "samples" { print $2 }' "$1"; }

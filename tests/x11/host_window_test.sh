# The saver inside a window of another program, as XScreenSaver runs it (--root with
# XSCREENSAVER_WINDOW) and as a settings preview does (--window-id): the pictures fill
# that window at its size and follow its resize, nothing is drawn outside it, input
# and the pointer stay the host's, SIGTERM ends the run at once with status 0, the
# window going away ends it too, and a window that does not exist is refused. With
# protection on, a key-blocking program at hand and a sound playing, there is still
# no password, no grab and no blocker, and the sound goes with the run. XScreenSaver's
# own preview form (--root -window-id ID) draws into the window named. A failure
# (no pictures, a picture that cannot be read) ends nothing there: the text is drawn
# in the window and said once on standard error until SIGTERM.
source "$(dirname "$0")/lib.sh"
own_display

# 16:9, so that it fills a 16:9 window exactly; solid, so resampling keeps its colour.
convert -size 640x360 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=3"
xdotool mousemove 5 5

# Starts a host's window (the probe's, magenta where nothing covers it) and sets
# HOST_ID, HOST_PID and HOST_GEOM (WxH+X+Y on screen, found again under a window
# manager, which frames and may move it).
host_window() {  # host_window X Y W H
  "$XPROBE" host-window "$@" > "$TMP/host.txt" & HOST_PID=$!; PIDS+=("$HOST_PID")
  HOST_ID=""
  wait_until 'HOST_ID=$(head -n1 "$TMP/host.txt"); [ -n "$HOST_ID" ]' 5
  wait_geometry "$3x$4"
}

# Waits until the host's window has the size WxH on screen; sets HOST_GEOM.
wait_geometry() {  # wait_geometry WxH
  wait_until 'HOST_GEOM=$("$XPROBE" mapped-windows 2>/dev/null | awk -v id="$HOST_ID" '"'"'$1 == id { print $2; exit }'"'"')
    [ "${HOST_GEOM%%+*}" = '"$1"' ]' 5
}

# The fraction of the screen's region WxH+X+Y that shows colour $2 (screen read first).
share_of() {  # share_of GEOMETRY COLOUR
  grab "$TMP/.share.ppm" && convert "$TMP/.share.ppm" -crop "$1" +repage \
    \( +clone -fill "$2" -colorize 100 \) -compose difference -composite -colorspace gray \
    -threshold 0 -negate -format '%[fx:mean]' info:
}

# Waits until the region shows a centred box of colour $2, PWxPH (the whole region
# when not given), and black around it.
wait_region() {  # wait_region GEOMETRY COLOUR SECONDS [PWxPH]
  local geom=$1 colour=$2 secs=$3 w h x y pw ph deadline
  IFS='x+' read -r w h x y <<<"$geom"
  IFS=x read -r pw ph <<<"${4:-${w}x${h}}"
  local px=$(( x + (w - pw) / 2 )) py=$(( y + (h - ph) / 2 ))
  deadline=$(( $(now_ms) + secs * 1000 ))
  local seen black="-" reads=0
  while [ "$(now_ms)" -lt $deadline ]; do
    seen=$(share_of "${pw}x${ph}+${px}+${py}" "$colour"); reads=$((reads + 1))
    if [ "$seen" = 1 ]; then
      # Black is the rest: the share of black in the whole region, counted in pixels.
      black=$(share_of "$geom" '#000000')
      awk -v b="$black" -v n=$(( w * h - pw * ph )) -v t=$(( w * h )) \
        'BEGIN { exit !(b * t > n - 0.5 && b * t < n + 0.5) }' && return 0
    fi
    sleep 0.1  # the poll's pace
  done
  echo "  last seen in $geom: $colour over ${pw}x${ph} ${seen:-nothing}, black $black ($reads reads)"
  return 1
}

# How many screen pixels outside the regions differ from BEFORE.ppm.
outside_changed() {  # outside_changed BEFORE.ppm GEOMETRY...
  local before=$1 boxes=() w h x y; shift
  for g in "$@"; do
    IFS='x+' read -r w h x y <<<"$g"
    boxes+=(-draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
  done
  grab "$TMP/.now.ppm"
  convert "$before" -fill '#00ffff' "${boxes[@]}" "$TMP/.a.ppm"
  convert "$TMP/.now.ppm" -fill '#00ffff' "${boxes[@]}" "$TMP/.b.ppm"
  compare -metric AE "$TMP/.a.ppm" "$TMP/.b.ppm" null: 2>&1 | awk '{printf "%d\n", $1}'
}

# SIGTERM to PID: sets ENDED_MS and STATUS.
term() {  # term PID
  local t0
  t0=$(now_ms)
  kill -TERM "$1"
  wait_exit "$1" 5
  ENDED_MS=$(( $(now_ms) - t0 ))
}

# --- XScreenSaver's way: --root, the window named in XSCREENSAVER_WINDOW.
host_window 100 80 320 180
[ -n "$HOST_ID" ] && [ -n "$HOST_GEOM" ] || fail "no host window ($HOST_ID, $HOST_GEOM)"
grab "$TMP/before.ppm"
XSCREENSAVER_WINDOW=$HOST_ID "$BIN" --root 2>"$TMP/root.err" & SAVER=$!; PIDS+=("$SAVER")
wait_region "$HOST_GEOM" '#ff0000' 10 && pass "--root: the picture fills the host's window ($HOST_GEOM)" \
  || fail "--root: the host's window is not filled with the picture: red $(share_of "$HOST_GEOM" '#ff0000')"
shot root-fitted
n=$(outside_changed "$TMP/before.ppm" "$HOST_GEOM")
[ "$n" = 0 ] && pass "--root: nothing drawn outside the host's window" || fail "--root: $n pixels changed outside it"
"$XPROBE" mapped-windows | grep -q " Brightfolio$" && fail "--root: a window of its own on screen" \
  || pass "--root: no window of its own"

# Input is the host's: movement, clicks and keys do not end the run, and nothing is grabbed.
read -r w h x y <<<"$(tr 'x+' '  ' <<<"$HOST_GEOM")"
for i in 1 2 3 4 5; do
  xdotool mousemove $((x + 20 * i)) $((y + 15 * i)); sleep 0.05  # moves apart, as a hand makes them
done
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
xdotool key a key Escape key Return
sleep 1  # a second in which the input must not end it
kill -0 $SAVER 2>/dev/null && pass "--root: movement, a click and keys do not end it" \
  || fail "--root: ended on input"
"$XPROBE" cursor-hidden >/dev/null && fail "--root: the pointer is hidden" || pass "--root: the pointer stays shown"
"$XPROBE" keyboard-grabbable >/dev/null && pass "--root: the keyboard is not taken" \
  || fail "--root: the keyboard is held"

# The host's window resized: the picture shown is centred in the new size, and the
# next one is fitted to it. The picture shown stands only for what is left of its
# display time: when the screen, read slowly on a busy machine, shows the next one
# already, the window goes back to its size and the resize is tried once more.
resize_shows_centred() {  # resize_shows_centred [ATTEMPT]
  xdotool windowsize "$HOST_ID" 480 360
  wait_geometry 480x360
  if wait_region "$HOST_GEOM" '#ff0000' 5 320x180; then
    pass "--root: after a resize to 480x360 the picture shown is centred in it, on black"
  elif [ "${1:-1}" = 1 ] && wait_region "$HOST_GEOM" '#ff0000' 1 480x270; then
    echo "note: the next picture came before the screen was read; resizing once more"
    xdotool windowsize "$HOST_ID" 320 180
    wait_geometry 320x180
    wait_region "$HOST_GEOM" '#ff0000' 10
    resize_shows_centred 2
  else
    shot root-resized; fail "--root: the picture shown did not follow the resize ($HOST_GEOM)"
  fi
}
resize_shows_centred
wait_region "$HOST_GEOM" '#ff0000' 10 480x270 \
  && pass "--root: the next picture is fitted to 480x360 (480x270)" \
  || { shot root-resized-next; fail "--root: the next picture is not fitted to the new size"; }
xdotool windowsize "$HOST_ID" 160 90
wait_geometry 160x90
wait_region "$HOST_GEOM" '#ff0000' 5 && pass "--root: and smaller again, 160x90, filled" \
  || { shot root-shrunk; fail "--root: the picture did not follow the shrink ($HOST_GEOM)"; }

term $SAVER
[ "$STATUS" = 0 ] && pass "--root: SIGTERM ends it with status 0" || fail "--root: status after SIGTERM: $STATUS"
[ "$ENDED_MS" -le 500 ] && pass "--root: ended ${ENDED_MS} ms after SIGTERM" || fail "--root: took ${ENDED_MS} ms to end"
[ -s "$TMP/root.err" ] && fail "--root said: $(head -c 300 "$TMP/root.err")" || pass "--root: nothing on standard error"
kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null

# --- A settings preview: --window-id, beside another run in a second window (no
# instance lock between them). The preview's window then goes away.
host_window 40 40 320 180
ROOT_ID=$HOST_ID; ROOT_HOST=$HOST_PID; ROOT_GEOM=$HOST_GEOM
host_window 600 300 256 144
grab "$TMP/before.ppm"
XSCREENSAVER_WINDOW=$ROOT_ID "$BIN" -root & SAVER=$!; PIDS+=("$SAVER")
"$BIN" -window-id "$HOST_ID" 2>"$TMP/preview.err" & PREVIEW=$!; PIDS+=("$PREVIEW")
wait_region "$HOST_GEOM" '#ff0000' 10 && pass "--window-id: the picture fills the preview window ($HOST_GEOM)" \
  || fail "--window-id: the preview is not filled: red $(share_of "$HOST_GEOM" '#ff0000')"
wait_region "$ROOT_GEOM" '#ff0000' 10 && pass "a blanking run beside the preview" \
  || fail "no run beside the preview"
shot preview-beside-root
n=$(outside_changed "$TMP/before.ppm" "$HOST_GEOM" "$ROOT_GEOM")
[ "$n" = 0 ] && pass "nothing drawn outside the two windows" || fail "$n pixels changed outside the windows"
t0=$(now_ms)
kill "$HOST_PID"
wait_exit $PREVIEW 5
[ "$STATUS" = 0 ] && pass "--window-id: the window going away ends it with status 0 ($(( $(now_ms) - t0 )) ms)" \
  || fail "--window-id: after its window went: $STATUS"
[ -s "$TMP/preview.err" ] && fail "--window-id said: $(head -c 300 "$TMP/preview.err")" \
  || pass "--window-id: nothing on standard error"
kill -0 $SAVER 2>/dev/null && pass "the other run goes on" || fail "the other run ended with the preview"

# SIGTERM in the middle of changes, at several moments.
kill $SAVER; wait_exit $SAVER 5
write_ini "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25" "DelayOption=2
SeOption=99"
convert -size 640x360 xc:'#0000ff' BMP3:"$TMP/images/B.BMP"
worst=0; bad=""
for wait_s in 2.3 2.6 3.0 4.4 5.5; do
  XSCREENSAVER_WINDOW=$ROOT_ID "$BIN" --root & P=$!; PIDS+=("$P")
  sleep "$wait_s"  # the moment of the changes the signal comes at
  term $P
  [ "$STATUS" = 0 ] || bad="$bad status $STATUS after $wait_s s;"
  [ "$ENDED_MS" -gt "$worst" ] && worst=$ENDED_MS
done
[ -z "$bad" ] && pass "SIGTERM during changes: status 0 each time" || fail "SIGTERM during changes:$bad"
[ "$worst" -le 500 ] && pass "SIGTERM during changes: ended within $worst ms at worst" \
  || fail "SIGTERM during changes: took $worst ms"
kill "$ROOT_HOST"; wait "$ROOT_HOST" 2>/dev/null

# --- Protection on, a key-blocking program at hand and a sound for every picture:
# inside the host's window the locking stays the host's, and the sound is played and
# closed with the run.
rm -f "$TMP/images/B.BMP"
write_password_record
printf '#!/bin/sh\necho "$*" >> "%s"\n' "$TMP/blocker.txt" > "$CONF/riz232.exe"
chmod +x "$CONF/riz232.exe"
write_ini "1" "DelayOption=30
[csound]
AllImageFiles=$SRC/tests/fixtures/sound/short.wav
Flag1_All_Images=1"
host_window 100 80 320 180
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$TMP/audio.raw XSCREENSAVER_WINDOW=$HOST_ID "$BIN" --root \
  2>"$TMP/protected.err" & SAVER=$!; PIDS+=("$SAVER")
wait_region "$HOST_GEOM" '#ff0000' 10 && pass "protected settings: the picture fills the host's window" \
  || fail "protected settings: the host's window is not filled"
opened=""
wait_until 'ls -l "/proc/$SAVER/fd" 2>/dev/null | grep -q "audio.raw"' 5 && opened=1
[ -n "$opened" ] && pass "protected settings: the sound plays (its output open)" \
  || fail "protected settings: the sound never opened"
read -r w h x y <<<"$(tr 'x+' '  ' <<<"$HOST_GEOM")"
xdotool mousemove $((x + 10)) $((y + 10)) sleep 0.1 mousemove $((x + 200)) $((y + 120)) click 1  # moves apart
xdotool key a key Return
sleep 1.5  # a moment in which the input must neither end it nor ask for the password
kill -0 $SAVER 2>/dev/null && pass "protected settings: input does not end it" || fail "protected settings: ended on input"
wait_for "Password Protection" 1 && fail "protected settings: a password check opened" \
  || pass "protected settings: no password check"
"$XPROBE" keyboard-grabbable >/dev/null && "$XPROBE" pointer-grabbable >/dev/null \
  && pass "protected settings: neither keyboard nor pointer taken" || fail "protected settings: input held"
"$XPROBE" cursor-hidden >/dev/null && fail "protected settings: the pointer is hidden" \
  || pass "protected settings: the pointer stays shown"
term $SAVER
[ "$STATUS" = 0 ] && [ "$ENDED_MS" -le 500 ] \
  && pass "protected settings: SIGTERM with the sound playing ends it in ${ENDED_MS} ms, status 0" \
  || fail "protected settings: after SIGTERM status $STATUS in ${ENDED_MS} ms"
[ -e "$TMP/blocker.txt" ] && fail "the key-blocking program was started: $(cat "$TMP/blocker.txt")" \
  || pass "protected settings: no key-blocking program started"
# (SDL's disk driver warns that it is one.)
said=$(grep -v -e "SDL disk i/o audio driver" -e "Writing to file" "$TMP/protected.err")
[ -n "$said" ] && fail "protected settings: said $(head -c 300 <<<"$said")" \
  || pass "protected settings: nothing on standard error"
kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null
# The same settings in a run of its own do start it (so the check above could fail).
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_until '[ -s "$TMP/blocker.txt" ]' 5
term $SAVER
grep -qx "tWSTNYLJ  2" "$TMP/blocker.txt" 2>/dev/null \
  && pass "a protected run of its own starts the key-blocking program" \
  || fail "a protected run of its own did not start the key-blocking program: $(cat "$TMP/blocker.txt" 2>&1)"
rm -f "$CONF/tovan.dat" "$CONF/riz232.exe"

# --- XScreenSaver's settings program previews with its list's command plus -window-id.
host_window 200 200 256 144
env -u XSCREENSAVER_WINDOW "$BIN" --root -window-id "$HOST_ID" & P=$!; PIDS+=("$P")
wait_region "$HOST_GEOM" '#ff0000' 10 && pass "--root -window-id ID: the preview window is filled" \
  || fail "--root -window-id ID: the preview window is not filled"
"$XPROBE" mapped-windows | grep -q " Brightfolio$" && fail "--root -window-id ID: a window of its own" \
  || pass "--root -window-id ID: no window of its own"
term $P
[ "$STATUS" = 0 ] || fail "--root -window-id ID: status after SIGTERM $STATUS"
kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null

# --- A failure inside the host's window ends nothing: with an empty picture folder,
# and with a picture that cannot be read, the run stays, draws the message's text
# centred in the window (white on black, in the full window and in a small preview),
# says it once on standard error and ends on SIGTERM with status 0.
# The bounding box WxH+X+Y of the region's light pixels (empty when there are none).
lit_box() {  # lit_box GEOMETRY
  grab "$TMP/.lit.ppm" && convert "$TMP/.lit.ppm" -crop "$1" +repage -colorspace gray \
    -threshold 50% -format '%@' info: 2>/dev/null
}
check_failure_drawn() {  # check_failure_drawn WHAT TEXT W H root|preview
  local what=$1 text=$2 ww=$3 hh=$4 box bw bh bx by n args
  host_window 100 80 "$ww" "$hh"
  if [ "$5" = root ]; then args=(--root); else args=(--window-id "$HOST_ID"); fi
  XSCREENSAVER_WINDOW=$HOST_ID "$BIN" "${args[@]}" 2>"$TMP/fail.err" & P=$!; PIDS+=("$P")
  wait_until 'box=$(lit_box "$HOST_GEOM"); [ -n "$box" ] && [ "${box%%x*}" != 0 ]' 5
  sleep 1  # a second in which the run must stay and say its text no more
  box=$(lit_box "$HOST_GEOM")
  shot "failure-$what"
  kill -0 "$P" 2>/dev/null && pass "$what: the run stays after the failure" || fail "$what: it ended by itself"
  IFS='x+' read -r bw bh bx by <<<"$box"
  if [ -n "$box" ] && [ "${bw:-0}" -gt $((ww / 4)) ] && [ "$bh" -ge 6 ] && [ "$bx" -gt 0 ] \
    && [ $((bx + bw)) -lt "$ww" ] && [ "$by" -gt 0 ] && [ $((by + bh)) -lt "$hh" ] \
    && [ $(( (2 * bx + bw) / 2 - ww / 2 )) -ge $((-ww / 10)) ] && [ $(( (2 * bx + bw) / 2 - ww / 2 )) -le $((ww / 10)) ] \
    && [ $(( (2 * by + bh) / 2 - hh / 2 )) -ge $((-hh / 10)) ] && [ $(( (2 * by + bh) / 2 - hh / 2 )) -le $((hh / 10)) ]; then
    pass "$what: its text is drawn centred in the ${ww}x${hh} window ($box)"
  else
    fail "$what: no centred text in the window (light pixels in $box)"
  fi
  n=$(grep -cF -- "$text" "$TMP/fail.err")
  [ "$n" = 1 ] && pass "$what: said once on standard error" || fail "$what: said $n times: $(head -c 300 "$TMP/fail.err")"
  term "$P"
  [ "$STATUS" = 0 ] && pass "$what: SIGTERM ends it with status 0 in ${ENDED_MS} ms" \
    || fail "$what: after SIGTERM status $STATUS"
  kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null
}
mkdir -p "$TMP/empty"
write_ini "1" "DelayOption=2"
sed -i "s|^ImgDir=.*|ImgDir=$TMP/empty/|" "$CONF/tovan.INI"
check_failure_drawn "no-files" "No Files To Display" 480 270 root
check_failure_drawn "no-files-preview" "No Files To Display" 200 150 preview
printf 'not a picture' > "$TMP/empty/X.JPG"
check_failure_drawn "cannot-display" "Can not display $TMP/empty/X.JPG" 480 270 root
rm -f "$TMP/empty/X.JPG"

# --- Windows that are not there, and ids that are not ids.
check_refused() {  # check_refused WHAT TEXT -- ARGS...
  local what=$1 text=$2 out status; shift 3
  out=$("$@" 2>&1); status=$?
  [ "$status" = 1 ] && grep -qF -- "$text" <<<"$out" && pass "$what: status 1, '$out'" \
    || fail "$what: status $status, said: $out"
}
check_refused "a window id that does not exist" "brightfolio: no such window: 0x3fffff0" -- \
  "$BIN" --window-id 0x3fffff0
check_refused "XSCREENSAVER_WINDOW naming no window" "brightfolio: no such window: 0x3039" -- \
  env XSCREENSAVER_WINDOW=12345 "$BIN" --root
check_refused "--root without XSCREENSAVER_WINDOW" "XSCREENSAVER_WINDOW is not set" -- \
  env -u XSCREENSAVER_WINDOW "$BIN" --root
check_refused "--window-id without an id" "--window-id needs a window id" -- "$BIN" --window-id
check_refused "a window id that is not a number" "not a window id: 'preview'" -- \
  "$BIN" -window-id preview
finish

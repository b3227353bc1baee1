# Under XScreenSaver (Debian's, run as an unprivileged user, "mode: one" with the
# program selected in its programs line): "xscreensaver-command -activate" shows the
# slideshow in XScreenSaver's window; with an empty picture folder it shows "No Files
# To Display" drawn there and no crash box, and the run goes on until XScreenSaver
# ends it. First a program that ends on its own shows what the crash box looks like,
# so that the check for it can fail. Screenshots: xscreensaver-slideshow,
# xscreensaver-no-files, xscreensaver-crash-box.
source "$(dirname "$0")/lib.sh"
own_display

command -v xscreensaver >/dev/null && command -v xscreensaver-command >/dev/null \
  || { echo "xscreensaver is not installed: skipped"; exit 77; }
unprivileged_user || { echo "no unprivileged user to run xscreensaver as: skipped"; exit 77; }

# Everything the user's programs read lies in the user's folder.
cp "$BIN" "$UTMP/brightfolio"
mkdir -p "$UTMP/home" "$UTMP/config/brightfolio" "$UTMP/run" "$UTMP/pictures" "$UTMP/empty"
convert -size 640x360 xc:'#00c000' BMP3:"$UTMP/pictures/A.BMP"
ini() {  # ini FOLDER: the settings, with that picture folder
  {
    echo "[tovan]"
    echo "ImgDir=$1/"
    echo "DelayOption=30"
    for slot in $(seq 0 24); do [ "$slot" = 0 ] && echo "Se000=-1" || printf 'Se%03d= 0\n' "$slot"; done
  } > "$UTMP/config/brightfolio/tovan.INI"
}
ini "$UTMP/pictures"
cat > "$UTMP/home/.xscreensaver" <<EOF
mode: one
selected: 0
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
programs: \\
  "Brightfolio" $UTMP/brightfolio --root \\n\\
  "Ends at once" true \\n
EOF
user_owns
USER_ENV=(PATH=/usr/bin:/bin HOME="$UTMP/home" XDG_CONFIG_HOME="$UTMP/config"
  XDG_RUNTIME_DIR="$UTMP/run" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy)
xss() { "${AS_USER[@]}" "${USER_ENV[@]}" xscreensaver-command "$@" >/dev/null 2>&1; }

(cd "$UTMP" && exec "${AS_USER[@]}" "${USER_ENV[@]}" xscreensaver -no-splash -verbose) \
  > "$TMP/xscreensaver.log" 2>&1 & XSS=$!; PIDS+=("$XSS")
up=""
wait_until 'xss -time' 10 && up=1
[ -n "$up" ] || { cat "$TMP/xscreensaver.log"; echo "xscreensaver does not answer: skipped"; exit 77; }

read -r sw sh <<<"$(screen_size | tr x ' ')"
# The share of the screen in XScreenSaver's crash-box red (its text and frame).
red_share() {
  grab "$TMP/.red.ppm" && convert "$TMP/.red.ppm" -fx 'r > 0.6 && g < 0.3 && b < 0.3 ? 1 : 0' \
    -colorspace gray -format '%[fx:mean]' info:
}
some() { awk -v v="$1" 'BEGIN { exit !(v > 0) }'; }
# The bounding box WxH+X+Y of the screen's light pixels.
lit_box() {
  grab "$TMP/.lit.ppm" && convert "$TMP/.lit.ppm" -colorspace gray -threshold 50% -format '%@' info:
}
# The pid of the user's brightfolio that XScreenSaver started.
saver_pid() { pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio --root" | head -n1; }
deactivate() {
  xss -deactivate
  wait_until '[ -z "$(saver_pid)" ]' 5
}

# What a program that ends on its own gets: XScreenSaver's crash box.
xss -select 2
seen=""
wait_until 'some "$(red_share)"' 5 && seen=1
shot xscreensaver-crash-box
[ -n "$seen" ] && pass "a program that ends on its own gets XScreenSaver's crash box (red seen)" \
  || fail "no crash box for a program that ends at once: the check below could not fail"
deactivate

# The slideshow in XScreenSaver's window.
xss -activate
ok=""
wait_until '[ "$(pixel $((sw / 2)) $((sh / 2)))" = 00c000 ] && [ "$(pixel 2 2)" = 000000 ]' 10 && ok=1
shot xscreensaver-slideshow
[ -n "$ok" ] && pass "-activate shows the slideshow in XScreenSaver's window" \
  || fail "-activate: the screen shows $(pixel $((sw / 2)) $((sh / 2))) at its centre"
P=$(saver_pid)
[ -n "$P" ] && pass "the program runs under XScreenSaver (pid $P)" || fail "the program is not running"
grep -q 'brightfolio --root" in pid' "$TMP/xscreensaver.log" && pass "started by XScreenSaver with --root" \
  || fail "XScreenSaver did not say it started it"
deactivate && pass "-deactivate ends it" || fail "-deactivate left it running"

# An empty picture folder: the text in the window, no crash box, the run goes on.
ini "$UTMP/empty"
from=$(( $(wc -l < "$TMP/xscreensaver.log") + 1 ))
xss -activate
box=""
wait_until 'box=$(lit_box); [ -n "$box" ] && [ "${box%%x*}" != 0 ]' 5
sleep 2  # two seconds in which no crash box may come, the run must go on and say its text no more
box=$(lit_box)
shot xscreensaver-no-files
IFS='x+' read -r bw bh bx by <<<"$box"
cx=$(( bx + bw / 2 - sw / 2 )); cy=$(( by + bh / 2 - sh / 2 ))
[ "${bw:-0}" -gt $((sw / 5)) ] && [ "$bh" -ge 12 ] && [ "${cx#-}" -le $((sw / 10)) ] && [ "${cy#-}" -le $((sh / 10)) ] \
  && pass "\"No Files To Display\" is drawn centred in the window ($box)" \
  || fail "no centred text in XScreenSaver's window (light pixels in $box)"
some "$(red_share)" && fail "a crash box is shown" || pass "no crash box"
P=$(saver_pid)
[ -n "$P" ] && pass "the run goes on after the failure" || fail "the program ended after the failure"
since=$(tail -n +"$from" "$TMP/xscreensaver.log")
grep -q "brightfolio.*) exited\|brightfolio.*crashed" <<<"$since" \
  && fail "XScreenSaver says it ended: $(grep -m1 "brightfolio.*) exited" <<<"$since")" \
  || pass "XScreenSaver saw no end"
[ "$(grep -c "^brightfolio: No Files To Display$" <<<"$since")" = 1 ] \
  && pass "the text went once to standard error" \
  || fail "standard error said it $(grep -c "No Files To Display" <<<"$since") times"
deactivate && pass "-deactivate ends it" || fail "-deactivate left it running"

kill "$XSS" 2>/dev/null; wait "$XSS" 2>/dev/null
finish

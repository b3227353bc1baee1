# A 30-bit screen (10 bits a colour) shows the slideshow like a 24-bit one. The test
# brings its own X server of that depth.
source "$(dirname "$0")/lib.sh"

DEEP=${BF_DEEP_DISPLAY:-93}
while [ -e "/tmp/.X$DEEP-lock" ] || [ -e "/tmp/.X11-unix/X$DEEP" ]; do DEEP=$((DEEP + 1)); done
Xvfb ":$DEEP" -screen 0 800x600x30 -noreset -nolisten tcp >"$TMP/xvfb-deep.log" 2>&1 & PIDS+=($!)
export DISPLAY=":$DEEP"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo | grep -q 'depth of root window:.*30 planes' && pass "a 30-bit screen" \
  || { echo "no 30-bit Xvfb here: skipped"; exit 77; }

convert -size 200x100 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
convert -size 300x200 xc:'#00ff00' JPG:"$TMP/images/B.JPG"
write_ini "1" "DelayOption=2"
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_pixel 400 300 ff0000 10 && pass "the first picture shows" || fail "A not shown: $(pixel 400 300)"
shot deep-a
wait_pixel 400 300 00ff00 8 && pass "then the second" || fail "B not shown: $(pixel 400 300)"
kill -0 $SAVER 2>/dev/null && pass "no \"Can not display\" ended the run" || fail "the run ended"
kill -TERM $SAVER
wait_exit $SAVER 3
[ "$STATUS" = 0 ] && pass "ends on SIGTERM" || fail "status $STATUS"
finish

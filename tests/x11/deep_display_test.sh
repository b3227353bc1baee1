# A 30-bit screen (10 bits a colour) shows the slideshow like a 24-bit one.
source "$(dirname "$0")/lib.sh"

own_display 800x600x30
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

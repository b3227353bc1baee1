# The first picture is on screen as soon as it is loaded, not a display time later:
# a 24 MP photo (whose decode outlasts the window's first events), effect None,
# display time 8 s, shown within 1.5 s of the start.
# Screenshot: first_picture.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 6000x4000 gradient:'#ff8000'-'#2040ff' -quality 90 "$TMP/images/A.jpg"
write_ini "1" "DelayOption=8"
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
xdotool mousemove 5 5

T0=$(now_ms)
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
SHOWN=""
while [ $(( $(now_ms) - T0 )) -lt 10000 ] && kill -0 "$SAVER" 2>/dev/null; do
  c=$(pixel $CX $CY)
  if [ -n "$c" ] && [ "$c" != 000000 ] && "$XPROBE" mapped-windows 2>/dev/null | grep -q Brightfolio; then
    SHOWN=$(( $(now_ms) - T0 )); break
  fi
  sleep 0.05  # the poll's pace: the moment it shows is the figure
done
shot first_picture
if [ -z "$SHOWN" ]; then
  fail "the 24 MP picture was not shown within 10 s"
elif [ "$SHOWN" -le 1500 ]; then
  pass "the 24 MP picture is on screen $SHOWN ms after the start"
else
  fail "the 24 MP picture came $SHOWN ms after the start (at most 1500)"
fi
[ "$(pixel 2 2)" = 000000 ] && pass "black around it" || fail "background not black"
finish

# While a picture stands the window lets its backing store go (the screen holds the
# picture): a window over it and gone again leaves the picture as it was, and the next
# picture still comes on screen. Effect None, two pictures, display time 5 s.
# Screenshots: picture_stands (the picture drawn again), picture_stands_next.
source "$(dirname "$0")/lib.sh"
own_display
convert -size 640x400 gradient:'#ff8000'-'#2040ff' -quality 95 "$TMP/images/A.jpg"
convert -size 640x400 xc:'#20c040' -quality 95 "$TMP/images/B.jpg"
write_ini "1" "DelayOption=5"
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
# Points over the picture, under the window put over it and beside it.
POINTS="$((CX - 100)) $((CY - 60)) $CX $CY $((CX + 100)) $((CY + 60)) $((CX - 200)) $((CY + 100))"
xdotool mousemove 5 5

"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
shmem() { awk '$1 == "RssShmem:" { print $2 }' "/proc/$SAVER/status" 2>/dev/null; }
shown() { c=$(pixel $CX $CY); [ -n "$c" ] && [ "$c" != 000000 ]; }
wait_until shown 15 || { fail "no picture within 15 s"; finish; }
wait_until '[ "$(pixels $POINTS)" = "$(pixels $POINTS)" ]' 5  # the first reveal is over
BEFORE=$(pixels $POINTS)
FIRST=$(pixel $CX $CY)
# The store goes once nothing was presented for a while; where X has no shared memory
# there is none to see going.
if wait_until '[ "$(shmem)" = 0 ]' 4; then
  pass "the window's shared backing store went while the picture stands"
else
  fail "the window still holds $(shmem) kB of shared memory while the picture stands"
fi
"$XPROBE" overlay $((CX - 150)) $((CY - 100)) 300 200 >/dev/null & OVER=$!; PIDS+=("$OVER")
wait_until '[ "$(pixel $CX $CY)" = 00ffff ] || [ "$(pixel $CX $CY)" = 00ff00 ]' 5 \
  || fail "the window put over the picture did not show"
kill "$OVER"; wait "$OVER" 2>/dev/null
if wait_until '[ "$(pixels $POINTS)" = "$BEFORE" ]' 5; then
  pass "the picture is drawn again where the other window was"
else
  fail "after the other window went the picture shows $(pixels $POINTS), was $BEFORE"
fi
shot picture_stands
if wait_until '[ "$(pixel $CX $CY)" != "$FIRST" ] && [ "$(pixel $CX $CY)" != 000000 ]' 20; then
  pass "the next picture comes on screen: $(pixel $CX $CY)"
else
  fail "the next picture did not come within 20 s: $(pixel $CX $CY)"
fi
shot picture_stands_next
kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 10
finish

# Which command lines run the saver and which take the settings path.
source "$(dirname "$0")/lib.sh"
own_display

convert -size 64x64 xc:'#808080' BMP3:"$TMP/images/G.BMP"
write_ini "1" "DelayOption=2"

for args in "/s" "/S" ""; do
  # shellcheck disable=SC2086
  "$BIN" $args & P=$!; PIDS+=("$P")
  if wait_window 10; then pass "'$args' runs the saver"; else fail "'$args' showed no saver window"; fi
  xdotool click 1
  wait_exit $P 5; [ "$STATUS" = 0 ] && pass "'$args' ended on a click" || fail "'$args' did not end on a click"
done

for args in "/c" "/p 1234" "/a" "/C"; do
  # shellcheck disable=SC2086
  "$BIN" $args & P=$!; PIDS+=("$P")
  for _ in $(seq 1 100); do "$XPROBE" mapped-windows 2>/dev/null | grep -q " Settings$" && break; sleep 0.1; done
  "$XPROBE" mapped-windows 2>/dev/null | grep -q " Settings$" && pass "'$args' shows the settings dialog" \
    || fail "'$args' showed no settings dialog"
  # Escape is its Cancel; the keyboard follows the pointer on a bare server.
  read -r sw sh <<<"$(screen_size | tr x ' ')"
  xdotool mousemove $((sw / 2)) $((sh / 2)); sleep 0.3; xdotool key Escape
  wait_exit $P 10
  [ "$STATUS" = 0 ] && pass "'$args' took the settings path" || fail "'$args': $STATUS"
  "$XPROBE" mapped-windows 2>/dev/null | grep -q Brightfolio && fail "'$args' left a saver window" || true
done

# A saver started as the Test run's program name may run beside a settings dialog.
ln -s "$BIN" "$TMP/tovan1.exe"
"$BIN" /s & P=$!; PIDS+=("$P")
wait_window 10
"$TMP/tovan1.exe" /s & Q=$!; PIDS+=("$Q")
sleep 1.5
kill -0 $Q 2>/dev/null && pass "tovan1.exe starts beside another instance" || fail "tovan1.exe refused to start"
xdotool click 1
xdotool click 1
wait_exit $P 5; wait_exit $Q 5
finish

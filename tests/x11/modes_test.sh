# Which command lines run the saver, which take the settings path, and which print
# the usage or the version and end.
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
  wait_until '"$XPROBE" mapped-windows 2>/dev/null | grep -q " Settings$"' 10
  "$XPROBE" mapped-windows 2>/dev/null | grep -q " Settings$" && pass "'$args' shows the settings dialog" \
    || fail "'$args' showed no settings dialog"
  # Escape is its Cancel; the keyboard follows the pointer on a bare server.
  read -r sw sh <<<"$(screen_size | tr x ' ')"
  xdotool mousemove $((sw / 2)) $((sh / 2)); wait_focus Settings 5; xdotool key Escape
  wait_exit $P 10
  [ "$STATUS" = 0 ] && pass "'$args' took the settings path" || fail "'$args': $STATUS"
  "$XPROBE" mapped-windows 2>/dev/null | grep -q Brightfolio && fail "'$args' left a saver window" || true
done

# A saver started as the Test run's program name may run beside a settings dialog.
ln -s "$BIN" "$TMP/tovan1.exe"
"$BIN" /s & P=$!; PIDS+=("$P")
wait_window 10
"$TMP/tovan1.exe" /s & Q=$!; PIDS+=("$Q")
# Its own window beside the first one's (one refused would end instead).
wait_until '[ "$("$XPROBE" mapped-windows 2>/dev/null | grep -c " Brightfolio$")" -ge 2 ] || ! kill -0 $Q 2>/dev/null' 10
kill -0 $Q 2>/dev/null && pass "tovan1.exe starts beside another instance" || fail "tovan1.exe refused to start"
xdotool click 1
xdotool click 1
wait_exit $P 5; wait_exit $Q 5

# --help and --version print, end with status 0 and make no window at all; they need
# no display either. A watch on the root counts every window a program makes: first
# under a text that is neither ("--Help" opens the settings), so that it can fail.
# The watch's own marks (xprobe mark: 1x1 at -10,-10), made until the watch has seen
# one more (so it listens, or has seen all made before it). creations counts the
# others.
creations() {
  awk '/^CreateNotify/ { c = 1; next } c { c = 0; if ($0 !~ /\(-10,-10\), width 1, height 1/) n++ } END { print n + 0 }' \
    "$TMP/xev.txt"
}
marks() { grep -c '(-10,-10), width 1, height 1' "$TMP/xev.txt"; }
mark_seen() {
  local m
  m=$(marks)
  wait_until '"$XPROBE" mark; [ "$(marks)" -gt '"$m"' ]' 5
}
made_windows() {  # made_windows OUT ARGS...: runs the program; sets MADE and STATUS
  local out=$1; shift
  xev -root -event substructure >"$TMP/xev.txt" 2>&1 & local X=$!
  mark_seen
  "$BIN" "$@" >"$out" 2>&1 & local P=$!; PIDS+=("$P")
  wait_until "! kill -0 $P 2>/dev/null || window_up Settings" 5  # it ends, or takes the settings path
  wait_exit "$P" 0
  if [ "$STATUS" = running ]; then
    wait_for "Settings" 5 && key_in_settings Escape
    wait_exit "$P" 10
  fi
  mark_seen
  MADE=$(creations)
  kill "$X"; wait "$X" 2>/dev/null
}
key_in_settings() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "Settings")"
  xdotool mousemove $((x + w / 2)) $((y + h / 4)); wait_focus Settings 5; xdotool key "$1"
}
made_windows "$TMP/other.txt" --Help
[ "$MADE" -gt 0 ] && [ "$STATUS" = 0 ] && pass "'--Help' takes the settings path ($MADE windows made)" \
  || fail "'--Help': status $STATUS, $MADE windows made"
made_windows "$TMP/help.txt" --help
[ "$STATUS" = 0 ] && [ "$MADE" = 0 ] && pass "--help: status 0, no window made" \
  || fail "--help: status $STATUS, $MADE windows made"
head -n 1 "$TMP/help.txt" | grep -q '^Usage: brightfolio \[/s\]' && grep -q -- '--window-id ID' "$TMP/help.txt" \
  && grep -q 'xss-lock -- brightfolio /s' "$TMP/help.txt" && grep -qF '$XDG_CONFIG_HOME/brightfolio/' "$TMP/help.txt" \
  && pass "--help prints the usage ($(wc -l <"$TMP/help.txt") lines)" || fail "--help printed: $(head -c 300 "$TMP/help.txt")"
made_windows "$TMP/version.txt" --version
[ "$STATUS" = 0 ] && [ "$MADE" = 0 ] && pass "--version: status 0, no window made" \
  || fail "--version: status $STATUS, $MADE windows made"
grep -qxE 'brightfolio [0-9]+\.[0-9]+[a-z]?' "$TMP/version.txt" \
  && pass "--version prints '$(cat "$TMP/version.txt")'" || fail "--version printed: $(head -c 300 "$TMP/version.txt")"
for args in --help --version; do
  out=$(env -u DISPLAY "$BIN" $args 2>&1); status=$?
  [ "$status" = 0 ] && [ -n "$out" ] && pass "$args without a display: status 0" \
    || fail "$args without a display: status $status, '$out'"
done
finish

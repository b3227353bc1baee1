# The guard decodes no picture another program of the user could have left for it:
# icons and pointer shapes planted in the user's own icon folders (~/.icons,
# ~/.local/share/icons) under the names the password window would look for are
# neither shown nor read by the guard, which keeps to its built-in icons and the
# system's pointers; the password still ends the run.
source "$(dirname "$0")/lib.sh"
own_display

# The user's folders of this test: whatever another program of the user may write.
export HOME=$TMP/home XDG_DATA_HOME=$TMP/data
for dir in "$HOME/.icons/hicolor" "$XDG_DATA_HOME/icons/hicolor"; do
  mkdir -p "$dir/32x32/apps" "$dir/48x48/apps"
  printf '[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,48x48/apps\n' >"$dir/index.theme"
  printf '[32x32/apps]\nSize=32\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n' >>"$dir/index.theme"
  for size in 32 48; do
    for name in dialog-password system-lock-screen dialog-warning dialog-information; do
      convert -size "${size}x${size}" xc:'#00ff00' PNG:"$dir/${size}x${size}/apps/$name.png"
    done
  done
done

# Pointer shapes too (a file of the pointer themes' own format, read by libXcursor).
convert -size 24x24 xc:'#00ff00' PNG:"$TMP/pointer.png"
echo "24 0 0 $TMP/pointer.png" >"$TMP/pointer.cfg"
for dir in "$HOME/.icons/default/cursors" "$XDG_DATA_HOME/icons/default/cursors"; do
  mkdir -p "$dir"
  for name in left_ptr arrow default xterm text; do xcursorgen "$TMP/pointer.cfg" "$dir/$name"; done
done

convert -size 320x200 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
write_password_record
xdotool mousemove 5 5
"$BIN" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
wait_window 10 || fail "no saver window"
wait_until '[ "$(readlink "/proc/$RUN/exe")" = "$(readlink -f "$(dirname "$BIN")/brightfolio-guard")" ]' 10 \
  || fail "the saver did not become the guard"
# The guard's own reads, from here on (where strace is there to see them).
TRACER=""
if command -v strace >/dev/null; then
  strace -f -qq -e trace=openat -p "$RUN" -o "$TMP/opens" 2>/dev/null & TRACER=$!; PIDS+=("$TRACER")
  wait_until '[ "$(awk "/^TracerPid:/ { print \$2 }" "/proc/$RUN/status")" != 0 ]' 5 \
    || fail "strace could not follow the guard"
fi
xdotool key shift
wait_for "Password Protection" 5 || fail "no password check"
wait_drawn "Password Protection" 5
green() {
  grab "$TMP/.icons.ppm" && convert "$TMP/.icons.ppm" -fill black +opaque '#00ff00' -fill white \
    -opaque '#00ff00' -format '%[fx:int(mean*w*h+0.5)]' info:
}
seen=$(green)
shot password-window
[ "${seen:-1}" = 0 ] && pass "no planted icon shows in the password window" \
  || fail "$seen pixels of a planted icon show in the password window"
if [ -n "$TRACER" ]; then
  # The guard's threads; the slideshow it started is another program.
  threads=$(ls "/proc/$RUN/task" | tr '\n' ' ')
  kill "$TRACER" 2>/dev/null; wait "$TRACER" 2>/dev/null
  read_icons=$(awk -v t=" $threads" 'index(t, " " $1 " ")' "$TMP/opens" | grep -F -e "$HOME/" -e "$XDG_DATA_HOME/" \
    | grep -v ENOENT | grep -c '\.png')
  [ "$read_icons" = 0 ] && pass "the guard opened none of the planted icons" \
    || fail "the guard opened $read_icons planted icons: $(grep '\.png' "$TMP/opens" | grep -v ENOENT | head -n2)"
  read_pointers=$(awk -v t=" $threads" 'index(t, " " $1 " ")' "$TMP/opens" | grep -F -e "$HOME/" -e "$XDG_DATA_HOME/" \
    | grep -v ENOENT | grep -c '/cursors/')
  [ "$read_pointers" = 0 ] && pass "the guard opened none of the planted pointer shapes" \
    || fail "the guard opened $read_pointers planted pointer shapes: $(grep '/cursors/' "$TMP/opens" | grep -v ENOENT | head -n2)"
fi
wait_focus "Password Protection" 5
xdotool type --delay 30 "secret"
xdotool key Return
wait_exit "$RUN" 5
[ "$STATUS" = 0 ] && pass "the password ends the run" || fail "status after the password: $STATUS"
finish

# The files people have: JPEG and TIFF under their Linux names (.jpeg, .jpe, .tiff, in
# any case), PNG and WebP, one picture each in the real saver's window, in order.
source "$(dirname "$0")/lib.sh"
own_display

# Colours far apart, so a lossy picture's few levels off cannot be taken for another.
convert -size 200x100 xc:'#ff0000' -quality 95 "$TMP/images/a.jpeg"
convert -size 200x100 xc:'#00ff00' -compress none "$TMP/images/b.tiff"
convert -size 200x100 xc:'#0000ff' -quality 95 JPEG:"$TMP/images/c.JPE"
convert -size 200x100 xc:'#ffff00' PNG24:"$TMP/images/d.png"
convert -size 200x100 xc:'#ff00ff' -define webp:lossless=true "$TMP/images/e.webp"
echo "not a picture" > "$TMP/images/notes.txt"
write_ini "1" "DelayOption=2"
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
xdotool mousemove 5 5

# Whether the centre shows colour $1 within a few levels, for up to $2 seconds.
near() {  # near RRGGBB RRGGBB
  local i d
  for i in 0 2 4; do
    d=$(( 16#${1:i:2} - 16#${2:i:2} ))
    [ "${d#-}" -le 12 ] || return 1
  done
}
wait_near() {
  wait_until "near \"\$(pixel $CX $CY)\" $1" "$2"
}

"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
SHOWN=0
for pair in a.jpeg:ff0000 b.tiff:00ff00 c.JPE:0000ff d.png:ffff00 e.webp:ff00ff; do
  name=${pair%%:*} colour=${pair##*:}
  if wait_near "$colour" 8; then
    pass "$name shown"; SHOWN=$((SHOWN + 1))
    shot "${name%%.*}"
  else
    fail "$name not shown (centre $(pixel $CX $CY))"
  fi
done
[ "$SHOWN" = 5 ] && pass "five pictures shown" || fail "$SHOWN of five pictures shown"
wait_near ff0000 8 && pass "then a.jpeg again: nothing else was taken in" || fail "a.jpeg not shown after e.webp"
kill -0 $SAVER 2>/dev/null && pass "still running: no \"Can not display\"" || fail "the saver ended"
kill $SAVER 2>/dev/null
finish

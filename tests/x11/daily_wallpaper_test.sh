# The daily wallpaper on a desktop without a desktop environment: "brightfolio /s"
# with WPCreateType 1 writes tovan_w.bmp, paints it on the X root window (centred on
# black, named in _XROOTPMAP_ID and ESETROOT_PMAP_ID) where it stays after the
# program ends, and records the day; a second start the same day makes none. On a
# 640x480 X server.
source "$(dirname "$0")/lib.sh"

# Its server never resets (own_display's -noreset), as in a desktop session: a reset
# once the last program has gone would take the wallpaper with it.
own_display 640x480x24
unset XDG_CURRENT_DESKTOP

convert -size 320x240 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=2
WPCreateType= 1
WPStyle= 0"
value_of() { awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); print; exit }' "$CONF/tovan.INI"; }
# A run until it shows its picture (of colour $1 in the screen's middle): the day's
# wallpaper is settled at its start, before that.
run_saver() {  # run_saver COLOUR
  "$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
  wait_window 10 || fail "no saver window"
  wait_pixel 320 240 "$1" 10 || fail "the run did not show its picture"
  kill -TERM "$SAVER"
  wait_exit "$SAVER" 5
  [ "$STATUS" = 0 ] || fail "the saver ended with $STATUS"
}

run_saver ff0000
BMP=$CONF/tovan_w.bmp
[ -f "$BMP" ] && pass "the first start writes tovan_w.bmp" || fail "no tovan_w.bmp"
[ "$(identify -format '%wx%h' "$BMP" 2>/dev/null)" = 320x240 ] && pass "at the picture's size" \
  || fail "tovan_w.bmp is $(identify -format '%wx%h' "$BMP" 2>/dev/null)"
[ "$(value_of WPCreateDate)" = "$(date +%m-%d-%Y)" ] && pass "the day is recorded" \
  || fail "WPCreateDate is '$(value_of WPCreateDate)'"
read -r centre corner edge <<<"$(pixels 320 240 5 5 161 119)"
[ "$centre" = ff0000 ] && [ "$corner" = 000000 ] && [ "$edge" = 000000 ] \
  && pass "the root shows it centred on black after the program ended" \
  || fail "root pixels: centre $centre, corner $corner, beside the picture $edge"
shot daily_wallpaper_root
# The pixmap a root property names ("" when it names none).
root_pixmap() { xprop -root "$1" 2>/dev/null | awk '/pixmap id/ {print $NF}'; }
id1=$(root_pixmap _XROOTPMAP_ID)
id2=$(root_pixmap ESETROOT_PMAP_ID)
[ -n "$id1" ] && [ "$id1" = "$id2" ] && pass "_XROOTPMAP_ID and ESETROOT_PMAP_ID name the pixmap ($id1)" \
  || fail "root properties: '$id1' '$id2'"

# The same day again: nothing new, the root as it was.
convert -size 320x240 xc:'#0000ff' BMP3:"$TMP/images/A.BMP"
sum=$(cksum <"$BMP")
run_saver 0000ff
[ "$(cksum <"$BMP")" = "$sum" ] && pass "a second start the same day writes no new bitmap" \
  || fail "tovan_w.bmp changed on the second start"
[ "$(pixel 320 240)" = ff0000 ] && pass "and leaves the wallpaper alone" || fail "root now $(pixel 320 240)"

# Another day (as far as the settings know): a new one, and the old pixmap is freed.
sed -i "s/^WPCreateDate=.*/WPCreateDate=01-01-2000/" "$CONF/tovan.INI"
run_saver 0000ff
[ "$(pixel 320 240)" = 0000ff ] && pass "on a new day the new picture shows" || fail "root now $(pixel 320 240)"
id3=$(root_pixmap _XROOTPMAP_ID)
[ -n "$id3" ] && [ "$id3" != "$id1" ] && [ "$(root_pixmap ESETROOT_PMAP_ID)" = "$id3" ] \
  && pass "in a new pixmap" || fail "pixmap ids: old $id1, new $id3"
finish

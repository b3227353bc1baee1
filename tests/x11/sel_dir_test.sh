# The image folder and sound dialogs in real windows, opened from the settings
# dialog: its size and place, a picture's thumbnail centred and fitted in its box, a
# sub-folder clicked once and OK, then the settings OK storing it as ImgDir with a
# trailing '/' and the demonstration pictures off; in the sound window a WAV chosen for
# all pictures stored under AllImageFiles, and the next saver run playing it.
# Screenshots: sel_dir_thumbnail, conf_sound.
source "$(dirname "$0")/lib.sh"
own_display

# One client stays connected throughout: a bare X server resets when its last client
# leaves, and refuses the next program for that moment.
xprop -root -spy >/dev/null 2>&1 & PIDS+=("$!")
SELDIR="Select the folder containing your image files"
SOUND="Select Sound Files"
mkdir -p "$TMP/images/Sub" "$TMP/sounds" "$TMP/home"
convert -size 640x320 xc:'#ff8000' "$TMP/images/A.JPG"
convert -size 200x150 xc:'#0000ff' BMP3:"$TMP/images/Sub/B.BMP"
cp "$SRC/tests/fixtures/sound/short.wav" "$TMP/sounds/rain.wav"
write_ini "1" "DelayOption=8
UseDemoImgs=-1"
# The picture's orange, give or take what scaling does to it.
orange() { [[ "$1" =~ ^(f[0-9a-f]|e[0-9a-f])(7[0-9a-f]|8[0-9a-f])(0[0-9a-f])$ ]]; }
value_of() { awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); print; exit }' "$CONF/tovan.INI"; }

# Clicks a list's row: $6 pixels below the list's top edge, a little in from its left.
click_row() {  # click_row TITLE X Y W H DY
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  xdotool mousemove $((x + $(px $2) + 20)) $((y + $(px $3) + $6)) click 1
}
# The highlighted row of a list as HxY (its height and its top, in the list's pixels).
highlighted_row() {  # highlighted_row TITLE X Y W H
  local w h x y hl
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  grab "$TMP/.list.ppm"
  convert "$TMP/.list.ppm" -crop "$(px $4)x$(px $5)+$((x + $(px $2)))+$((y + $(px $3)))" +repage "$TMP/.list.png"
  # The most common colour after the list's white is the highlight's.
  hl=$(convert "$TMP/.list.png" -format %c histogram:info:- | sort -rn | grep -vi '#FFFFFF' | head -1 \
    | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p')
  convert "$TMP/.list.png" -fill black +opaque "$hl" -format %@ info: | awk -F'[x+]' '{print $2 "x" $4}'
}

"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog"
wait_drawn "Settings" 10
click_centre "Settings" 6840 3885 1695 495  # Select Image Folder
wait_for "$SELDIR" 10 && pass "\"Select Image Folder\" opens the image folder dialog" || fail "no image folder dialog"
wait_drawn "$SELDIR" 10
read -r size _ <<<"$(window_geometry "$SELDIR" | tr '+' ' ')"
[ "$size" = "$(px 8985)x$(px 5160)" ] && pass "its size is its twips ($size)" || fail "size $size"
window_drawn "$SELDIR" && pass "it is drawn" || fail "it is not drawn"
IFS='x+' read -r w h x y <<<"$(window_geometry "$SELDIR")"
read -r sw sh <<<"$(screen_size | tr x ' ')"
[ $((x + w / 2 - sw / 2)) -ge -12 ] && [ $((x + w / 2 - sw / 2)) -le 12 ] && pass "centred on the screen" \
  || fail "not centred: $x,$y"
if [ -n "$(wm_name)" ]; then
  "$XPROBE" allowed-actions "$SELDIR" | grep -qE 'MAXIMIZE|RESIZE' && fail "it can be maximised or resized" \
    || pass "no maximise, no resize"
fi

# The picture: 640 x 320 pixels into a box of 2580 x 1935 twips, scaled to the box's
# width and centred in its height.
click_row "$SELDIR" 360 1665 2415 1590 8
bx=$((x + $(px 5730) + $(px 120))); by=$((y + $(px 555) + $(px 240))); bw=$(px 2580); bh=$(px 1935)
wait_until 'orange "$(pixel $((bx + bw / 2)) $((by + bh / 2)))"' 5  # the thumbnail is drawn
grab "$TMP/.thumb.ppm"
shot sel_dir_thumbnail
bbox=$(convert "$TMP/.thumb.ppm" -crop "${bw}x${bh}+${bx}+${by}" +repage -fuzz 8% -fill black +opaque '#ff8000' \
  -format %@ info:)
IFS='x+' read -r tw th tx ty <<<"$bbox"
want_h=$((bw * 320 / 640))
if [ $((tw - bw)) -ge -2 ] && [ $((tw - bw)) -le 0 ] && [ $((th - want_h)) -ge -2 ] && [ $((th - want_h)) -le 2 ] \
  && [ "$tx" -le 1 ] && [ $((ty - (bh - want_h) / 2)) -ge -2 ] && [ $((ty - (bh - want_h) / 2)) -le 2 ]; then
  pass "the thumbnail fills the box's width and sits centred in its height ($bbox in ${bw}x${bh})"
else
  fail "the thumbnail is at $bbox in the ${bw}x${bh} box, not ${bw}x${want_h} centred"
fi
[ "$(convert "$TMP/.thumb.ppm" -format "%[hex:p{$((bx + bw / 2)),$((by + 3))}]" info: | cut -c1-6 | tr A-F a-f)" != ff8000 ] \
  && pass "above it the box shows no picture" || fail "the picture reaches the box's top"

# The sub-folder clicked once, then OK: the row after the highlighted one (the
# folder shown, whose only sub-folder Sub is).
read -r rh rt <<<"$(highlighted_row "$SELDIR" 3120 1680 1995 1605 | tr x ' ')"
[ -n "$rh" ] && [ "$rh" -gt 5 ] || fail "no highlighted folder: '$rh' '$rt'"
click_row "$SELDIR" 3120 1680 1995 1605 $((rt + rh + rh / 2))
# The highlight moves to it.
wait_until '[ "$(highlighted_row "$SELDIR" 3120 1680 1995 1605 | cut -dx -f2)" != "$rt" ]' 5
click_centre "$SELDIR" 6000 4320 1095 375  # OK
wait_for "$SELDIR" 5 gone && pass "OK closes the image folder dialog" || fail "the image folder dialog stays"
click_centre "Settings" 7440 480 1095 375  # the settings dialog's OK
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "the settings OK ends the program" || fail "after OK: $STATUS"
[ "$(value_of ImgDir)" = "$TMP/images/Sub/" ] && pass "ImgDir is the folder clicked once, with a trailing /" \
  || fail "ImgDir is '$(value_of ImgDir)'"
[ "$(value_of UseDemoImgs)" = " 0" ] && pass "the demonstration pictures are off" \
  || fail "UseDemoImgs is '$(value_of UseDemoImgs)'"

# The sound window: it opens at home, where the wave is; chosen for all pictures.
HOME="$TMP/sounds" "$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog the second time"
wait_drawn "Settings" 10
click_centre "Settings" 6840 3885 1695 495
wait_for "$SELDIR" 10 || fail "no image folder dialog the second time"
wait_drawn "$SELDIR" 10
# A double click opens the parent folder: its picture then shows, orange, not blue.
read -r rh rt <<<"$(highlighted_row "$SELDIR" 3120 1680 1995 1605 | tr x ' ')"
IFS='x+' read -r w h x y <<<"$(window_geometry "$SELDIR")"
xdotool mousemove $((x + $(px 3120) + 20)) $((y + $(px 1680) + rt - rh / 2)) click --repeat 2 --delay 80 1
# The parent folder opened: the highlight is on it, one row up.
wait_until '[ "$(highlighted_row "$SELDIR" 3120 1680 1995 1605 | cut -dx -f2)" != "$rt" ]' 5
click_row "$SELDIR" 360 1665 2415 1590 8
cx=$((x + $(px 7140))); cy=$((y + $(px 1762)))  # the middle of the thumbnail box
wait_until 'orange "$(pixel $cx $cy)"' 5
orange "$(pixel $cx $cy)" \
  && pass "a double click opens the parent folder, whose picture then shows" || fail "no orange picture after the double click"
click_centre "$SELDIR" 6345 3090 1680 405  # Select Sound
wait_for "$SOUND" 10 && pass "\"Select Sound\" opens the sound dialog" || fail "no sound dialog"
wait_drawn "$SOUND" 10
window_drawn "$SOUND" && pass "the sound dialog is drawn" || fail "the sound dialog is not drawn"
if [ -n "$(wm_name)" ]; then
  "$XPROBE" allowed-actions "$SOUND" | grep -q RESIZE && pass "the sound dialog can be resized" \
    || fail "the sound dialog cannot be resized: $("$XPROBE" allowed-actions "$SOUND" | tr '\n' ' ')"
fi
IFS='x+' read -r w h x y <<<"$(window_geometry "$SOUND")"
# The thumbnail's copy: 2580 x 1290 twips centred in the box at (435, 450).
read -r top mid <<<"$(pixels $((x + $(px 1725))) $((y + $(px 600))) $((x + $(px 1725))) $((y + $(px 1417))))"
orange "$mid" && ! orange "$top" && pass "the sound dialog shows the picture's thumbnail, centred" \
  || fail "the sound dialog's thumbnail: $top above, $mid in the middle"
click_row "$SOUND" 3630 1740 2415 1590 8  # rain.wav
click_centre "$SOUND" 345 4305 3105 345  # for all the Images
shot conf_sound
click_centre "$SOUND" 5985 4890 1080 420  # OK
wait_for "$SOUND" 5 gone && pass "OK closes the sound dialog" || fail "the sound dialog stays"
[ "$(value_of AllImageFiles)" = "$TMP/sounds/rain.wav" ] && pass "the wave is stored under AllImageFiles" \
  || fail "AllImageFiles is '$(value_of AllImageFiles)'"
[ "$(value_of SOUNDOFF)" = " 0" ] && pass "and the disable switch as left (sound on)" || fail "SOUNDOFF is '$(value_of SOUNDOFF)'"
click_centre "$SELDIR" 7320 4320 1095 375  # Cancel
wait_for "$SELDIR" 5 gone || fail "Cancel leaves the image folder dialog"
click_centre "Settings" 7440 1080 1095 375  # Cancel
wait_exit $P 5
[ "$STATUS" = 0 ] && pass "Cancel ends the program" || fail "after Cancel: $STATUS"
[ "$(value_of AllImageFiles)" = "$TMP/sounds/rain.wav" ] && pass "the settings Cancel keeps the sound" \
  || fail "AllImageFiles after Cancel: '$(value_of AllImageFiles)'"

# The next run plays it: SDL's disk driver writes what would be heard.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$TMP/audio.raw" "$BIN" /s 2>"$TMP/run.err" & S=$!; PIDS+=("$S")
wait_window 10 || fail "no saver window: $(head -c 300 "$TMP/run.err")"
heard=""
wait_until '[ -s "$TMP/audio.raw" ] && [ "$(tr -d '"'"'\000'"'"' <"$TMP/audio.raw" | head -c 64 | wc -c)" -gt 0 ]' 5 && heard=1
[ -n "$heard" ] && pass "the next saver run plays the wave" || fail "the saver run played nothing"
for at in "200 200" "400 300" "600 400"; do xdotool mousemove $at; sleep 0.3; done  # moves apart, as a hand makes them
wait_exit $S 5
[ "$STATUS" = 0 ] && pass "and ends on pointer movement" || { fail "the saver run: $STATUS"; kill $S 2>/dev/null; }
finish

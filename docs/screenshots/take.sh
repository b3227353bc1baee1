# Takes the screenshots of the settings window, the set-password dialog and the about
# box at 96 and 192 DPI, and of the sound dialog at 96 DPI and at Qt's scale 2, into
# this folder (or OUT_DIR), each cropped to its window with the window manager's
# frame, on an X server of its own under openbox (BF_TEST_WM picks another), large
# enough for the settings window at 192 DPI (1196 x 924 plus its frame):
#   bash docs/screenshots/take.sh build/brightfolio . build/xprobe
# SHOTS=sound (or settings) takes only those.
source "$(dirname "$0")/../../tests/x11/lib.sh"
own_display 2560x1600x24 "${BF_TEST_WM:-openbox}"
OUT=${OUT_DIR:-$(cd "$(dirname "$0")" && pwd)}

write_ini "2 8 10 17 18 24 25" "DelayOption=8"
# Protection on: Set Password is enabled and the set-password dialog offers its
# current-password box.
write_password_record

# The window titled $1 with its frame, as WxH+X+Y.
framed_geometry() {
  local id w h x y l r t b
  id=$("$XPROBE" mapped-windows 2>/dev/null | awk -v t="$1" \
    '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i } n == t { print $1; exit }')
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  read -r l r t b <<<"$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)"
  echo "$((w + ${l:-0} + ${r:-0}))x$((h + ${t:-0} + ${b:-0}))+$((x - ${l:-0}))+$((y - ${t:-0}))"
}
snap() {  # snap TITLE NAME
  sleep 0.8
  grab "$TMP/.snap.ppm" && convert "$TMP/.snap.ppm" -crop "$(framed_geometry "$1")" +repage "$OUT/$2.png" \
    && pass "$2.png" || fail "no screenshot $2"
}
click_in() {  # click_in TITLE X_TWIPS Y_TWIPS DPI
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
  xdotool mousemove $((x + ($2 * $4 + 720) / 1440)) $((y + ($3 * $4 + 720) / 1440)) click 1
}

for dpi in 96 192; do
  [[ ${SHOTS:-settings sound} == *settings* ]] || break
  QT_FONT_DPI=$dpi "$BIN" /c & P=$!; PIDS+=("$P")
  wait_for "Settings" 10 || { fail "no settings window at $dpi DPI"; continue; }
  snap "Settings" "settings-${dpi}dpi"
  click_in "Settings" $((3945 + 700)) $((6090 + 180)) "$dpi"  # Set Password
  wait_for "Set Password" 5 && snap "Set Password" "set-password-${dpi}dpi" || fail "no set-password dialog"
  xdotool key Escape
  wait_for "Set Password" 5 gone
  click_in "Settings" $((7440 + 540)) $((2085 + 180)) "$dpi"  # About ...
  wait_for "About TOVAN" 5 && snap "About TOVAN" "about-${dpi}dpi" || fail "no about box"
  xdotool key Return
  wait_for "About TOVAN" 5 gone
  click_in "Settings" $((7440 + 540)) $((1080 + 180)) "$dpi"  # Cancel
  wait_exit "$P" 5
done

# The sound dialog with a picture clicked in the image folder dialog and one sound
# for all pictures: every option enabled, "Select this Sound file for all the
# Images" chosen.
mkdir -p "$TMP/sounds"
cp "$SRC"/samples/*.* "$TMP/images/"
printf 'RIFF$\0\0\0WAVEfmt \20\0\0\0\1\0\1\0\100\37\0\0\200\76\0\0\2\0\20\0data\0\0\0\0' \
  > "$TMP/sounds/chime.wav"
for scale in 1 2; do
  [[ ${SHOTS:-settings sound} == *sound* ]] || break
  name=$([ "$scale" = 1 ] && echo sound-96dpi || echo sound-scale2)
  px=$((96 * scale))  # device pixels per inch, for the clicks
  write_ini "2 8 10 17 18 24 25" "DelayOption=8
[csound]
AllImageFiles=$TMP/sounds/chime.wav"
  QT_SCALE_FACTOR=$scale "$BIN" /c & P=$!; PIDS+=("$P")
  wait_for "Settings" 10 || { fail "no settings window at scale $scale"; continue; }
  click_in "Settings" $((6840 + 840)) $((3885 + 240)) "$px"  # Select Image Folder
  folders="Select the folder containing your image files"
  wait_for "$folders" 5 || { fail "no image folder dialog at scale $scale"; continue; }
  click_in "$folders" $((360 + 600)) $((1665 + 120)) "$px"  # the first picture
  sleep 0.5
  click_in "$folders" $((6345 + 840)) $((3090 + 200)) "$px"  # Select Sound
  wait_for "Select Sound Files" 5 && snap "Select Sound Files" "$name" || fail "no sound dialog at scale $scale"
  kill "$P" 2>/dev/null
  wait_exit "$P" 5
done
finish

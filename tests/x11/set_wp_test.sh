# The wallpaper dialog in real windows, reached as a user reaches it: "brightfolio
# /c", "Select Image Folder", a click on the picture, "Create Wallpaper".
# On a desktop without a desktop environment (the X root window path): "Enlarge to
# fit display size" and "Create Wallpaper" on a 320x240 picture and a 640x480 screen
# write a 640x480 tovan_w.bmp at 24 bits, WPStyle 2 and "0" in win.ini's two keys,
# and the root shows the picture after the program ended; "Tile" and "Center" place
# it so; "Clear Wallpaper" paints the root black and touches no key or file.
# On GNOME (a fake gsettings on the path that records its arguments): each placement
# and clearing reach org.gnome.desktop.background.
# On a 640x480 X server. Screenshots: set_wp, set_wp_root, set_wp_tiled, set_wp_none,
# set_wp_cleared.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wallpaper_lib.sh"

# Its server never resets (own_display's -noreset), as in a desktop session: a reset
# once the last program has gone would take the wallpaper with it.
own_display 640x480x24
unset XDG_CURRENT_DESKTOP
echo "under ${TEST_WM:-no window manager}"

# Red with a blue corner, so that where the picture starts shows.
convert -size 320x240 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 0,0 19,19' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=8
WPStyle= 0"

value_of() {
  awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); gsub(/ /, ""); print; exit }' "$2"
}
# Width, height and bits per pixel from the bitmap's header.
bmp_header() {
  [ -f "$1" ] || return
  echo "$(od -An -t d4 -j 18 -N 4 "$1" | tr -d ' ')x$(od -An -t d4 -j 22 -N 4 "$1" | tr -d ' ' | tr -d -)x$(od -An -t u2 -j 28 -N 2 "$1" | tr -d ' ')"
}


BMP=$CONF/tovan_w.bmp
if open_wallpaper_dialog pick; then
  pass "the wallpaper dialog opens from the image folder dialog"
  window_drawn "$WALLPAPER" && pass "it is drawn" || fail "the wallpaper dialog is not drawn"
  IFS='x+' read -r w h x y <<<"$(window_geometry "$WALLPAPER")"
  # The preview box's middle shows the picture (red), shrunk into the box.
  [ "$(pixel $((x + $(px $((360 + 1290))))) $((y + $(px $((360 + 967))))))" = ff0000 ] \
    && pass "the preview shows the picture" || fail "no picture in the preview"
  shot set_wp
  click_in "$WALLPAPER" $((3480 + 120)) $((1920 + 127))  # Enlarge to fit display size
  click_centre "$WALLPAPER" 3480 240 1695 375  # Create Wallpaper
  # Written: the bitmap, the style and win.ini's keys.
  wait_until '[ "$(bmp_header "$BMP")" = 640x480x24 ] && [ "$(value_of WPStyle "$CONF/tovan.INI")" = 2 ] \
    && [ -n "$(value_of TileWallpaper "$CONF/win.ini" 2>/dev/null)" ]' 5
  [ "$(bmp_header "$BMP")" = 640x480x24 ] && pass "tovan_w.bmp is 640x480 at 24 bits" \
    || fail "tovan_w.bmp is '$(bmp_header "$BMP")'"
  [ "$(value_of WPStyle "$CONF/tovan.INI")" = 2 ] && pass "WPStyle is 2" \
    || fail "WPStyle is '$(value_of WPStyle "$CONF/tovan.INI")'"
  ws=$(value_of WallpaperStyle "$CONF/win.ini"); tw=$(value_of TileWallpaper "$CONF/win.ini")
  [ "$ws$tw" = 00 ] && pass "win.ini's two keys are \"0\"" || fail "win.ini: WallpaperStyle '$ws', TileWallpaper '$tw'"
  end_program
  wait_until '[ "$(pixels 320 240 2 2 637 477)" = "ff0000 0000ff ff0000 " ]' 5
  read -r centre corner other <<<"$(pixels 320 240 2 2 637 477)"
  [ "$centre$corner$other" = ff00000000ffff0000 ] \
    && pass "the root shows the enlarged picture after the program ended" \
    || fail "root pixels: $centre $corner $other"
  shot set_wp_root
  id=$(root_pixmap _XROOTPMAP_ID)
  [ -n "$id" ] && [ "$id" = "$(root_pixmap ESETROOT_PMAP_ID)" ] \
    && pass "_XROOTPMAP_ID and ESETROOT_PMAP_ID name its pixmap" || fail "root properties: '$id'"
fi

# "Tile", then "Center": from the top left corner over the whole root, then once in
# its middle on black.
if open_wallpaper_dialog pick; then
  click_in "$WALLPAPER" $((3480 + 120)) $((1680 + 127))  # Tile
  click_centre "$WALLPAPER" 3480 240 1695 375  # Create Wallpaper
  wait_until '[ "$(value_of TileWallpaper "$CONF/win.ini" 2>/dev/null)" = 1 ]' 5
  end_program
  wait_until '[ "$(pixels 5 5 325 245 100 100)" = "0000ff 0000ff ff0000 " ]' 5
  read -r first second red <<<"$(pixels 5 5 325 245 100 100)"
  [ "$first$second$red" = 0000ff0000ffff0000 ] && pass "Tile repeats the picture from the top left" \
    || fail "tiled root pixels: $first $second $red"
  shot set_wp_tiled
  [ "$(value_of TileWallpaper "$CONF/win.ini")" = 1 ] && pass "and writes TileWallpaper 1" \
    || fail "TileWallpaper '$(value_of TileWallpaper "$CONF/win.ini")'"
fi
if open_wallpaper_dialog pick; then
  click_in "$WALLPAPER" $((3480 + 120)) $((1440 + 127))  # Center
  click_centre "$WALLPAPER" 3480 240 1695 375  # Create Wallpaper
  wait_until '[ "$(bmp_header "$BMP")" = 320x240x24 ]' 5
  end_program
  wait_until '[ "$(pixels 2 2 165 125 320 240)" = "000000 0000ff ff0000 " ]' 5
  read -r corner start middle <<<"$(pixels 2 2 165 125 320 240)"
  [ "$corner$start$middle" = 0000000000ffff0000 ] && pass "Center shows it once in the middle on black" \
    || fail "centred root pixels: $corner $start $middle"
  [ "$(bmp_header "$BMP")" = 320x240x24 ] && pass "at its own size" || fail "tovan_w.bmp is '$(bmp_header "$BMP")'"
fi

# "Clear Wallpaper", with no picture clicked: the root goes black, nothing is written.
sums() { cksum "$CONF/tovan.INI" "$CONF/win.ini" "$BMP" 2>&1; }
before=$(sums)
shown=$(root_pixmap _XROOTPMAP_ID)
if open_wallpaper_dialog; then
  IFS='x+' read -r w h x y <<<"$(window_geometry "$WALLPAPER")"
  [ "$(pixel $((x + $(px $((360 + 1290))))) $((y + $(px 600))))" != ff0000 ] \
    && region_drawn "$(px 1980)x$(px 195)+$((x + $(px 720)))+$((y + $(px 1200)))" \
    && pass "with no picture clicked the preview is empty and says so" \
    || fail "a preview without a picture clicked"
  shot set_wp_none
  click_centre "$WALLPAPER" 3480 840 1695 375  # Clear Wallpaper
  wait_until '[ "$(root_pixmap _XROOTPMAP_ID)" != "$shown" ]' 5
  end_program
  wait_until '[ "$(pixels 320 240 2 2)" = "000000 000000 " ]' 5
  read -r centre corner <<<"$(pixels 320 240 2 2)"
  shot set_wp_cleared
  [ "$centre$corner" = 000000000000 ] && pass "Clear Wallpaper paints the root black" \
    || fail "root pixels after clearing: $centre $corner"
  # A compositing window manager draws the desktop from the pixmap named there.
  cleared=$(root_pixmap _XROOTPMAP_ID)
  [ -n "$cleared" ] && [ "$cleared" != "$shown" ] && [ "$(root_pixmap ESETROOT_PMAP_ID)" = "$cleared" ] \
    && pass "and names a black pixmap of its own" || fail "_XROOTPMAP_ID after clearing: '$cleared'"
  [ "$(sums)" = "$before" ] && pass "no key and no file changed" || fail "files changed: $(sums)"
fi

# GNOME: every placement and clearing through gsettings, one call per line.
mkdir -p "$TMP/fakebin"
# Reads answer nothing (nothing of the desktop's own is kept) and are not recorded.
printf '#!/bin/sh\n[ "$1" = get ] && exit 0\nprintf "%%s|" "$@" >> "%s"\necho >> "%s"\n' "$TMP/gsettings.log" "$TMP/gsettings.log" \
  >"$TMP/fakebin/gsettings"
chmod +x "$TMP/fakebin/gsettings"
OLD_PATH=$PATH
export PATH="$TMP/fakebin:$PATH" XDG_CURRENT_DESKTOP=GNOME
if open_wallpaper_dialog pick; then
  calls() { cat "$TMP/gsettings.log" 2>/dev/null | wc -l; }
  for option in 1680 1440 1920; do  # Tile, Center, Enlarge
    want_calls=$(( $(calls) + 3 ))  # the placement and both pictures
    click_in "$WALLPAPER" $((3480 + 120)) $((option + 127))
    click_centre "$WALLPAPER" 3480 240 1695 375  # Create Wallpaper
    wait_until '[ "$(calls)" -ge "$want_calls" ]' 5
  done
  click_centre "$WALLPAPER" 3480 840 1695 375  # Clear Wallpaper
  wait_until '[ "$(calls)" -ge 12 ]' 5
  end_program
  uri="'file://$CONF/tovan_w.bmp'"
  s="set|org.gnome.desktop.background|"
  want=$(printf '%s\n' \
    "${s}picture-options|'wallpaper'|" "${s}picture-uri|$uri|" "${s}picture-uri-dark|$uri|" \
    "${s}picture-options|'centered'|" "${s}picture-uri|$uri|" "${s}picture-uri-dark|$uri|" \
    "${s}picture-options|'centered'|" "${s}picture-uri|$uri|" "${s}picture-uri-dark|$uri|" \
    "${s}picture-uri|''|" "${s}picture-uri-dark|''|" "${s}picture-options|'none'|")
  [ "$(cat "$TMP/gsettings.log" 2>/dev/null)" = "$want" ] \
    && pass "on GNOME gsettings gets each placement and the clearing" \
    || { fail "gsettings calls:"; cat "$TMP/gsettings.log"; }
fi
export PATH=$OLD_PATH
unset XDG_CURRENT_DESKTOP
finish

# The user's own wallpaper comes back with "Clear Wallpaper": what the desktop showed
# before the program first set its picture is kept in the settings folder (owner-only)
# and given back, also by another run than the one that replaced it.
# On the X root window: a colour set with xsetroot -solid, and a picture another
# program left named in _XROOTPMAP_ID and ESETROOT_PMAP_ID (xprobe root-picture, as
# Esetroot-style tools do); on GNOME: the real gsettings on a keyfile backend of the
# test's own, its picture and "zoom" read back, also after a second Create. Nothing kept: Clear still gives black.
# On a 640x480 X server. Screenshots: keep_wp_colour, keep_wp_picture.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wallpaper_lib.sh"

own_display 640x480x24
unset XDG_CURRENT_DESKTOP
echo "under ${TEST_WM:-no window manager}"

convert -size 320x240 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=8
WPStyle= 0"

create() { click_centre "$WALLPAPER" 3480 240 1695 375; }  # Create Wallpaper (Center)
clear_wp() { click_centre "$WALLPAPER" 3480 840 1695 375; }  # Clear Wallpaper
# Every picture put on the root is a pixmap of its own: a change of the name is the
# picture put.
root_changed_from() {  # root_changed_from PIXMAP SECONDS
  wait_until '[ "$(root_pixmap _XROOTPMAP_ID)" != "'"$1"'" ]' "$2"
}
# Clear Wallpaper, which puts a picture of its own on the root, then the program ends.
clear_and_end() {  # clear_and_end WHAT (for the failure: "WHAT put nothing on the root")
  local was
  was=$(root_pixmap _XROOTPMAP_ID)
  clear_wp
  root_changed_from "$was" 10 || fail "$1 put nothing on the root"
  end_program
}
# The root's centre (where the picture goes) and two corners, once the dialogs are gone.
root_is() {  # root_is CENTRE LEFT_CORNER RIGHT_CORNER
  [ "$(pixels 320 240 3 3 636 3 | tr -d ' ')" = "$1$2$3" ]
}
KEPT=$CONF/tovan_desktop.json

# A colour: created in one run, cleared in the next.
xsetroot -solid '#3a6ea5'
wait_until 'root_is 3a6ea5 3a6ea5 3a6ea5' 5 || fail "xsetroot did not colour the root"
if open_wallpaper_dialog pick; then
  create
  wait_until '[ -f "$CONF/tovan_w.bmp" ]' 10 || fail "no tovan_w.bmp"
  end_program
  wait_until 'root_is ff0000 000000 000000' 5 && pass "Create Wallpaper shows the picture centred on black" \
    || fail "root after Create: $(pixels 320 240 3 3 636 3)"
fi
[ -f "$KEPT" ] && [ "$(stat -c %a "$KEPT")" = 600 ] && pass "what was there is kept, owner-only" \
  || fail "kept file: $(stat -c '%a %n' "$KEPT" 2>&1)"
if open_wallpaper_dialog; then
  clear_and_end "Clear"
  wait_until 'root_is 3a6ea5 3a6ea5 3a6ea5' 5 && pass "Clear Wallpaper, in another run, gives the colour back" \
    || fail "root after Clear: $(pixels 320 240 3 3 636 3) (not #3a6ea5)"
  shot keep_wp_colour
  cleared=$(root_pixmap _XROOTPMAP_ID)
  [ -n "$cleared" ] && [ "$(root_pixmap ESETROOT_PMAP_ID)" = "$cleared" ] \
    && pass "in a pixmap the root's properties name" || fail "_XROOTPMAP_ID after clearing: '$cleared'"
  # Cleared twice: the same again, not black.
  if open_wallpaper_dialog; then
    clear_and_end "the second Clear"
    wait_until 'root_is 3a6ea5 3a6ea5 3a6ea5' 5 && pass "a second Clear leaves the colour" \
      || fail "root after a second Clear: $(pixels 320 240 3 3 636 3)"
  fi
fi

# A picture another program set (green left, magenta right): Create and Clear in one run.
"$XPROBE" root-picture 00ff00 ff00ff >/dev/null
wait_until 'root_is ff00ff 00ff00 ff00ff' 5 || fail "xprobe did not set the root picture"
if open_wallpaper_dialog pick; then
  was=$(root_pixmap _XROOTPMAP_ID)
  create
  root_changed_from "$was" 10 || fail "Create put nothing on the root"
  was=$(root_pixmap _XROOTPMAP_ID)
  clear_wp
  root_changed_from "$was" 10 || fail "Clear after Create put nothing on the root"
  end_program
  wait_until 'root_is ff00ff 00ff00 ff00ff' 5 \
    && pass "Clear Wallpaper gives back the picture another program set" \
    || fail "root after Clear: $(pixels 320 240 3 3 636 3) (not green | magenta)"
  shot keep_wp_picture
  [ "$(stat -c %a "$CONF/tovan_desktop.png" 2>&1)" = 600 ] && pass "its copy is owner-only" \
    || fail "the kept picture: $(stat -c '%a %n' "$CONF/tovan_desktop.png" 2>&1)"
fi

# Nothing kept (a fresh settings folder, a root of the server's own pattern): black.
rm -f "$KEPT" "$CONF/tovan_desktop.png"
if open_wallpaper_dialog; then
  clear_and_end "Clear with nothing kept"
  wait_until 'root_is 000000 000000 000000' 5 && pass "with nothing kept Clear leaves no picture (black)" \
    || fail "root after Clear with nothing kept: $(pixels 320 240 3 3 636 3)"
fi

# GNOME, through the real gsettings on a keyfile of the test's own.
export XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
B=org.gnome.desktop.background
if ! gsettings list-keys "$B" >/dev/null 2>&1; then
  echo "no $B schema: the GNOME part is skipped"
else
  gsettings set "$B" picture-uri 'file:///usr/share/backgrounds/own.jpg'
  gsettings set "$B" picture-uri-dark 'file:///usr/share/backgrounds/own-dark.jpg'
  gsettings set "$B" picture-options zoom
  keys() { echo "$(gsettings get $B picture-uri) $(gsettings get $B picture-uri-dark) $(gsettings get $B picture-options)"; }
  before=$(keys)
  if open_wallpaper_dialog pick; then
    create
    uri="'file://$CONF/tovan_w.bmp'"
    wait_until '[ "$(keys)" = "$uri $uri '"'centered'"'" ]' 10 && pass "on GNOME Create sets the program's picture" \
      || fail "GNOME keys after Create: $(keys)"
    # Again, tiled: the program's own picture is not what is kept.
    click_in "$WALLPAPER" $((3480 + 120)) $((1680 + 127))  # Tile, taken before the Create that follows
    create
    wait_until '[ "$(gsettings get $B picture-options)" = "'"'wallpaper'"'" ]' 10 \
      || fail "GNOME keys after a second Create: $(keys)"
    clear_wp
    wait_until '[ "$(keys)" = "$before" ]' 10 && pass "and Clear gives back the desktop's own with zoom" \
      || fail "GNOME keys after Clear: $(keys) (was $before)"
    end_program
  fi
  # The program's picture again, then Clear in another run.
  if open_wallpaper_dialog pick; then
    create
    wait_until '[ "$(gsettings get $B picture-uri)" = "$uri" ]' 10 || fail "no Create in the next run"
    end_program
    if open_wallpaper_dialog; then
      clear_wp
      wait_until '[ "$(keys)" = "$before" ]' 10 && pass "also when cleared in another run" \
        || fail "GNOME keys after Clear in another run: $(keys)"
      end_program
    fi
  fi
fi
finish

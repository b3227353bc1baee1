# The way to the wallpaper dialog as a user takes it, for the wallpaper tests (sourced
# after lib.sh): "brightfolio /c", "Select Image Folder", a picture, "Create Wallpaper".
SETTINGS="Settings"
FOLDER="Select the folder containing your image files"
WALLPAPER="Wallpaper Settings"

root_pixmap() { xprop -root "$1" 2>/dev/null | awk '/pixmap id/ {print $NF}'; }

# Up to the wallpaper dialog; with the file list's first picture (A.BMP, red in its
# middle) clicked when $1 is "pick". The program's pid in P.
open_wallpaper_dialog() {  # open_wallpaper_dialog [pick]
  "$BIN" /c & P=$!; PIDS+=("$P")
  wait_drawn "$SETTINGS" 10 || { fail "no settings dialog"; return 1; }
  click_centre "$SETTINGS" 6840 3885 1695 495  # Select Image Folder
  wait_drawn "$FOLDER" 10 || { fail "no image folder dialog"; return 1; }
  if [ "${1:-}" = pick ]; then
    click_in "$FOLDER" 900 1665 9  # the file list's first row: A.BMP
    # Its thumbnail (red) in the box's middle: the picture is chosen. The dialog
    # takes the clicks in their order, so Create comes after the pick anyway.
    local w h x y
    IFS='x+' read -r w h x y <<<"$(window_geometry "$FOLDER")"
    wait_until "[ \"\$(pixel $((x + $(px $((5730 + 120 + 1290))))) $((y + $(px $((555 + 240 + 967))))))\" = ff0000 ]" 5
  fi
  click_centre "$FOLDER" 6345 3645 1650 390  # Create Wallpaper
  wait_drawn "$WALLPAPER" 10 || { fail "no wallpaper dialog"; return 1; }
}
end_program() {
  kill -TERM "$P"
  wait_exit "$P" 5
  [ "$STATUS" = 0 ] || fail "the program ended with $STATUS"
}

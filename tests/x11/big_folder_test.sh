# The image folder dialog on a folder of 100,000 pictures: it opens, drawn, and its
# file list scrolls; the thumbnail of a 50 MP photo that takes its time to decode
# leaves the window under the hourglass but drawn: covered and uncovered meanwhile,
# it is drawn again at once.
# Screenshots: big_folder (the file list scrolled), big_folder_end (at its end),
# big_folder_thumbnail (the photo's thumbnail).
source "$(dirname "$0")/lib.sh"
own_display

xprop -root -spy >/dev/null 2>&1 & PIDS+=("$!")
SELDIR="Select the folder containing your image files"
# Names that sort after the photo, so the photo is the list's first row.
(cd "$TMP/images" && seq -f 'IMG_%06g.jpg' 1 100000 | xargs touch)
# Coarse noise, so that it decodes as slowly as a real photo of its size (about a second).
convert -size 1242x828 xc: +noise Random -scale 700% -sampling-factor 4:2:0 -interlace JPEG -quality 90 \
  "$TMP/images/AAA_photo.jpg"
write_ini "1" "DelayOption=8"

# The file list's rows as the screen shows them, as a checksum.
list_image() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$(window_geometry "$SELDIR")"
  grab "$TMP/.list.ppm"
  convert "$TMP/.list.ppm" -crop "$(px 2415)x$(px 1590)+$((x + $(px 360)))+$((y + $(px 1665)))" +repage \
    -format '%#' info:
}
# The list stands still and is not FROM: its rows read twice alike, other than FROM.
LIST_LAST=""
list_moved_from() {  # list_moved_from FROM
  local now
  now=$(list_image)
  [ "$now" != "$1" ] && [ "$now" = "$LIST_LAST" ] && return 0
  LIST_LAST=$now
  return 1
}

"$BIN" /c & P=$!; PIDS+=("$P")
wait_for "Settings" 10 || fail "no settings dialog"
wait_drawn "Settings" 10
T0=$(now_ms)
click_centre "Settings" 6840 3885 1695 495  # Select Image Folder
if wait_for "$SELDIR" 20; then
  pass "the dialog opens on 100,000 files ($(( $(now_ms) - T0 )) ms to its window)"
else
  fail "no image folder dialog on 100,000 files"
fi
wait_drawn "$SELDIR" 10
window_drawn "$SELDIR" && pass "it is drawn" || fail "it is not drawn"

IFS='x+' read -r w h x y <<<"$(window_geometry "$SELDIR")"
before=$(list_image)
xdotool mousemove $((x + $(px 1500))) $((y + $(px 2400))) click --repeat 40 --delay 10 5
wait_until 'list_moved_from "$before"' 5
after=$(list_image)
[ -n "$before" ] && [ "$before" != "$after" ] && pass "the file list scrolls" || fail "the file list does not scroll"
shot big_folder
# The scroll bar's thumb dragged from the top to the bottom of the list's right edge.
sbx=$((x + $(px 2775) - 7)); top=$((y + $(px 1665))); bottom=$((top + $(px 1590)))
xdotool mousemove $sbx $((top + 22)) mousedown 1 mousemove $sbx $((top + 60)) mousemove $sbx $((bottom + 40)) mouseup 1
wait_until 'list_moved_from "$after"' 5
[ "$(list_image)" != "$after" ] && pass "its scroll bar drags it to the end" || fail "the scroll bar does not move it"
shot big_folder_end
xdotool mousemove $sbx $((bottom - 22)) mousedown 1 mousemove $sbx $((bottom - 60)) mousemove $sbx $((top - 40)) mouseup 1
wait_until '[ "$(list_image)" = "$before" ]' 5
[ "$(list_image)" = "$before" ] && pass "and back to its start" || fail "the scroll bar does not go back to the start"

# The photo's thumbnail: the first row. A window over the dialog for a moment while
# it decodes; once it is gone, the dialog must be drawn again (a window that does
# not paint keeps what covered it).
xdotool mousemove $((x + $(px 360) + 20)) $((y + $(px 1665) + 8))
# The pointer's shape over the row, once it reads the same twice.
wait_until 'normal=$("$XPROBE" cursor-name); [ "$normal" = "${was:-}" ] || { was=$normal; false; }' 2
xdotool click 1
wait_until 'busy=$("$XPROBE" cursor-name); [ "$busy" != "$normal" ]' 2
"$XPROBE" host-window "$x" "$y" "$w" "$h" >/dev/null & COVER=$!
wait_until '[ "$(pixel $((x + w / 2)) $((y + h / 2)))" = ff00ff ]' 2  # the dialog covered
kill "$COVER"; wait "$COVER" 2>/dev/null
# Drawn as dialogs are: mostly light, with some dark text (see region_drawn).
uncovered_drawn() {
  local light dark
  light=$(convert "$TMP/.uncovered.ppm" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 75% -format '%[fx:mean]' info:)
  dark=$(convert "$TMP/.uncovered.ppm" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -negate -threshold 70% -format '%[fx:mean]' info:)
  awk -v l="$light" -v d="$dark" 'BEGIN { exit !(l > 0.5 && d > 0.002 && d < 0.3) }'
}
# Until it is drawn again while the decode goes on (the screen read first, then the
# pointer), or the decode is over.
wait_until 'grab "$TMP/.uncovered.ppm"; still=$("$XPROBE" cursor-name); [ "$still" = "$normal" ] || uncovered_drawn' 5
uncovered_drawn; drawn=$?
[ "$busy" != "$normal" ] && pass "the hourglass while the photo decodes" || fail "no busy pointer ($busy)"
if [ "$still" = "$normal" ]; then
  fail "the decode was over before the dialog was uncovered ($normal, $busy, $still): nothing shown by this check"
elif [ "$drawn" = 0 ]; then
  pass "covered and uncovered during the decode, the dialog is drawn again at once"
else
  fail "covered and uncovered during the decode, the dialog stays undrawn"
fi
wait_until '[ "$("$XPROBE" cursor-name)" = "$normal" ]' 5
[ "$("$XPROBE" cursor-name)" = "$normal" ] && pass "the normal pointer once the thumbnail is shown" \
  || fail "the hourglass stays"
shot big_folder_thumbnail
finish

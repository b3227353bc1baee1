# The password windows of a protected run, which no window manager frames, on a bare
# server and under window managers (openbox and metacity on the window-manager
# pass): the password typed at once, its first key waking the check, and Return end
# the run with status 0; a wrong one shows the "Incorrect Password" box with its
# caption drawn and a border, so that it stands out from the check window it sits
# on: no pixel of its caption row or its left border has the check window's grey.
# Screenshots: at-once-TAG (only when the run did not end), check-TAG, incorrect-TAG.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"

# The colours of the screenshot's pixels in the region WxH+X+Y, one rrggbb a line.
region_colours() {  # region_colours FILE WxH+X+Y
  convert "$1" -crop "$2" +repage -depth 8 txt:- 2>/dev/null \
    | awk 'NR > 1 { print tolower(substr($3, 2, 6)) }'
}
# How many of them are COLOUR, and how many are not.
count_colour() {  # count_colour FILE WxH+X+Y COLOUR
  region_colours "$1" "$2" | awk -v c="$3" '{ if ($1 == c) same++; else other++ }
    END { printf "%d %d\n", same, other }'
}
# The most frequent colour of the region.
main_colour() {  # main_colour FILE WxH+X+Y
  region_colours "$1" "$2" | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }'
}

# The caption of the window at W H X Y in the screenshot: its top rows below the
# border are a bar of one colour, not the grey GREY, with text on it. Prints the
# bar's colour and the text's pixel count; false when there is no such bar.
caption_of() {  # caption_of FILE W H X Y GREY
  local file=$1 w=$2 x=$4 y=$5 grey=$6 band bar same other
  band="$((w - 8))x6+$((x + 4))+$((y + 3))"
  bar=$(main_colour "$file" "$band")
  read -r same other <<<"$(count_colour "$file" "$band" "$bar")"
  echo "$bar $other"
  [ "$bar" != "$grey" ] && [ "$other" -gt 10 ]
}

looks_pass() {  # looks_pass WM
  local wm=$1 tag=${1/none/bare} g cw ch cx cy mw mh mx my grey same other bar text
  pass_display 1280x720x24 "$wm"

  # The password typed at once: its first key opens the check.
  start_run
  xdotool type --delay 40 secret
  xdotool key Return
  wait_exit "$RUN" 5
  if [ "$STATUS" = 0 ]; then
    pass "$tag: the password typed at once, its first key waking the check, ends the run with status 0"
  else
    window_up "Password Check" && g="(Incorrect Password shown)" || g=""
    shot "at-once-$tag"
    fail "$tag: the password typed at once: status $STATUS $g (at-once-$tag.png)"
    kill -KILL "$RUN" 2>/dev/null
    wait "$RUN" 2>/dev/null
  fi

  # A wrong one: the message box over the check window.
  start_run
  xdotool key shift
  wait_for "Password Protection" 5 || { fail "$tag: no password check"; kill -KILL "$RUN"; end_display; return; }
  wait_until 'window_drawn "Password Protection"' 5 || fail "$tag: the check window is not drawn"
  shot "check-$tag"
  xdotool type --delay 30 wrong
  xdotool key Return
  wait_for "Password Check" 5 || { fail "$tag: no Incorrect Password box"; kill -KILL "$RUN"; end_display; return; }
  wait_until 'window_drawn "Password Check"' 5 || fail "$tag: the Incorrect Password box is not drawn"
  read -r cw ch cx cy <<<"$(window_geometry "Password Protection" | tr 'x+' '  ')"
  read -r mw mh mx my <<<"$(window_geometry "Password Check" | tr 'x+' '  ')"
  shot "incorrect-$tag"
  local file=$TMP/.shot.ppm
  # The check window's client grey: its lower left corner, inside any border.
  grey=$(main_colour "$file" "6x6+$((cx + 4))+$((cy + ch - 10))")
  echo "$tag: check window ${cw}x${ch}+$cx+$cy, grey $grey; box ${mw}x${mh}+$mx+$my"
  [ "$mx" -gt "$cx" ] && [ "$my" -gt "$cy" ] && [ $((mx + mw)) -lt $((cx + cw)) ] \
    && [ $((my + mh)) -lt $((cy + ch)) ] || echo "$tag: the box does not lie inside the check window"
  read -r bar text <<<"$(caption_of "$file" "$cw" "$ch" "$cx" "$cy" "$grey")"
  caption_of "$file" "$cw" "$ch" "$cx" "$cy" "$grey" >/dev/null \
    && pass "$tag: the check window has a caption (bar $bar, $text text pixels)" \
    || fail "$tag: the check window has no caption of its own: its top rows are $bar ($text other pixels)"
  read -r bar text <<<"$(caption_of "$file" "$mw" "$mh" "$mx" "$my" "$grey")"
  caption_of "$file" "$mw" "$mh" "$mx" "$my" "$grey" >/dev/null \
    && pass "$tag: the Incorrect Password box has its caption drawn (bar $bar, $text text pixels)" \
    || fail "$tag: the Incorrect Password box has no caption: its top rows are $bar ($text other pixels)"
  # Where the box meets the check window, nothing of it has the check window's grey.
  read -r same other <<<"$(count_colour "$file" "${mw}x1+$mx+$((my + 6))" "$grey")"
  [ "$same" = 0 ] && pass "$tag: no pixel of the box's caption row is the check window's grey ($other of $mw differ)" \
    || fail "$tag: $same of $mw pixels of the box's caption row are the check window's grey"
  read -r same other <<<"$(count_colour "$file" "1x${mh}+$mx+$my" "$grey")"
  [ "$same" = 0 ] && pass "$tag: the box's left border stands out ($other of $mh pixels differ)" \
    || fail "$tag: $same of $mh pixels of the box's left edge are the check window's grey"

  # OK back to the check, its text selected: the right password ends the run.
  xdotool key Return
  wait_for "Password Check" 5 gone || fail "$tag: the box stays"
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$RUN" 5
  [ "$STATUS" = 0 ] && pass "$tag: then the password ends the run with status 0" \
    || { fail "$tag: status after the password: $STATUS"; kill -KILL "$RUN" 2>/dev/null; }
  end_display
}

for wm in $(pass_wms); do looks_pass "$wm"; done
finish

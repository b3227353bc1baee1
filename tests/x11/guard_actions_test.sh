# Nobody else can take the cover of a protected run away: a table of what another
# client may do to it (or around it), on a bare server (the bare pass) and under
# openbox and metacity (the window-manager pass, with its own window manager too);
# then the same client unmaps and destroys the open password window.
# After each, the grab is back within 0.1 s and within 0.5 s the cover is whole again
# (no pixel of the desktop, of the other program's window or of a window mapped above,
# in a screenshot), another client's grab fails, and keys reach the guard, no other
# window. First the desktop
# as an attacker sees it without the saver, so that the checks can fail.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"

# What is done, by row: NAME and the command, with COVER, SLIDE (the slideshow's
# window inside the cover) and OTHER (another program's window) filled in.
ACTIONS=(
  "WM_DELETE_WINDOW to the cover|act delete COVER"
  "WM_DELETE_WINDOW to the slideshow's window|act delete SLIDE"
  "a close request to the window manager|act close COVER"
  "unmap|act unmap COVER"
  "destroy|act destroy COVER"
  "reparent into another window|act reparent COVER OTHER"
  "move and resize|act move COVER"
  "lower beneath the others|act lower COVER"
  "minimise|act minimise COVER"
  "move to desktop 2|act to-desktop COVER 1"
  "show desktop|act show-desktop COVER"
  "_NET_ACTIVE_WINDOW (source 2) for a window on desktop 2|act activate OTHER"
  "an override-redirect window mapped above|overlay"
  "xdotool windowraise of another window|xdotool windowraise OTHER"
)

cover_id() { "$XPROBE" mapped-windows | awk -v g="$(screen_size)+0+0" '$2 == g && $3 == "Brightfolio" && NF == 3 { print $1; exit }'; }
slide_id() { xwininfo -children -id "$1" 2>/dev/null | awk '/^ +0x/ { print $1; exit }'; }

table_pass() {  # table_pass WM
  local wm=$1 tag=${1/none/bare}
  pass_display 1280x720x24 "$wm"
  # Another program's window, and where there are desktops, it is on the second.
  xlogo -geometry 400x300+700+300 >/dev/null 2>&1 & local logo=$!; PIDS+=("$logo")
  start_desktop 200
  local other=""
  wait_until 'other=$("$XPROBE" mapped-windows | awk '"'"'$3 == "xlogo" { print $1; exit }'"'"'); [ -n "$other" ]' 5
  [ -n "$other" ] || fail "$tag: no xlogo window"
  if [ "$wm" != none ]; then
    "$XPROBE" act to-desktop "$other" 1
    wait_until '! "$XPROBE" mapped-windows | grep -q " xlogo$"' 5  # off the desktop shown
  fi
  look "guard-table-desktop-$tag"
  [ "$SEEN_DESKTOP" -gt 0 ] && pass "$tag: without the saver the desktop shows" || fail "$tag: the check sees no desktop"

  start_run
  local row name cmd cover slide args overlay early=0
  for row in "${ACTIONS[@]}"; do
    name=${row%%|*} cmd=${row#*|}
    cover=$(cover_id)
    slide=$(slide_id "$cover")
    [ -n "$cover" ] || { fail "$tag: no cover before '$name'"; break; }
    args=${cmd//COVER/$cover}
    args=${args//SLIDE/${slide:-$cover}}
    args=${args//OTHER/$other}
    overlay=""
    case $args in
      overlay) "$XPROBE" overlay 100 100 600 400 >/dev/null & overlay=$!; PIDS+=("$overlay") ;;
      xdotool*) $args ;;
      *) "$XPROBE" $args ;;
    esac
    # The grab is back within 0.1 s.
    sleep 0.1  # the 0.1 s the grab may take
    local grabbed_early=0
    "$XPROBE" keyboard-grabbable >/dev/null && grabbed_early=1
    GRABS_TRIED=$((GRABS_TRIED + 1))
    GRABS_WON=$((GRABS_WON + grabbed_early))
    [ "$grabbed_early" = 0 ] || fail "$tag, $name: another client could grab the keyboard 0.1 s after"
    # Every 100 ms up to 0.5 s: the last one is the check, the others are told.
    "$XPROBE" watch-desktop 400 100 "$TMP/.row" >"$TMP/row.samples"
    SHOTS=$((SHOTS + $(awk '$1 == "samples" { print $2 }' "$TMP/row.samples")))
    local last seen_before
    last=$(awk '$1 == "sample" { d = $3 } END { print d }' "$TMP/row.samples")
    seen_before=$(awk '$1 == "sample" { n++; if ($3 > 0) s++ } END { print s + 0 }' "$TMP/row.samples")
    early=$((early + seen_before))
    DESKTOP_SEEN=$((DESKTOP_SEEN + last))
    try_grabs 1
    if [ "$last" = 0 ] && [ "$GRABBED" = 0 ] && kill -0 "$RUN" 2>/dev/null; then
      pass "$tag, $name: the cover is whole within 0.5 s and held"
    else
      convert "$TMP/.row-last.ppm" "$TMP/guard-table-$tag-failed.png"
      fail "$tag, $name: after 0.5 s $last desktop pixels, $GRABBED foreign grabs, guard $(kill -0 "$RUN" 2>/dev/null && echo alive || echo gone)"
    fi
    keys_go_to_the_guard "$tag, $name"
    [ -n "$overlay" ] && { kill "$overlay"; wait "$overlay" 2>/dev/null; }
  done
  echo "$tag: screenshots before the 0.5 s that showed something not the saver's: $early"
  # The password window itself, unmapped or destroyed by another client while it is
  # open: the grab stays with the guard, the window comes back (or a key opens a new one).
  local act check
  for act in unmap destroy; do
    xdotool key a
    wait_for "Password Protection" 3 || { fail "$tag: no password check to $act"; continue; }
    check=$("$XPROBE" mapped-windows | awk '$3 == "Password" { print $1; exit }')
    "$XPROBE" act "$act" "$check"
    sleep 0.1  # the guard's moment to lose the grab, if it would
    try_grabs 1
    [ "$GRABBED" = 0 ] && pass "$tag, $act the open password window: the grab stays with the guard" \
      || fail "$tag, $act the open password window: $GRABBED foreign grabs"
    [ "$act" = destroy ] && xdotool key a
    if wait_for "Password Protection" 2; then
      pass "$tag, $act the open password window: a password window is there again"
      xdotool key alt+c
      wait_for "Password Protection" 3 gone || fail "$tag, $act: the check did not close"
    else
      fail "$tag, $act the open password window: none comes back"
    fi
  done
  look "guard-table-after-$tag"
  end_with_password "$tag"
  local k
  k=$(keys_elsewhere)
  [ -z "$k" ] || [ "$k" = "keys 0 clicks 0" ] && pass "$tag: no key reached another window" \
    || fail "$tag: another window got $k"
  kill "$WATCH" "$DESKTOP" "$logo" 2>/dev/null
  end_display
}

for wm in ${BF_GUARD_WMS:-$(pass_wms)}; do table_pass "$wm"; done
figures
finish

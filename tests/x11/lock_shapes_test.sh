# Another program of the user's attacks the covers of a protected run, on a bare
# server and under a window manager (openbox and metacity on the window-manager
# pass): a hole cut in every cover's shape, an empty shape, a window of its own made
# inside a cover, one put into a cover. Each is tried five times 200 ms apart while
# screenshots are taken every 100 ms (the frames the attack wins are figures); once
# the lock has answered, no screenshot of two seconds shows a pixel of the desktop
# while the attacker is still there, no foreign grab succeeds, and the password
# still ends the run. BF_LOCK_ROWS picks rows (for a run against another build).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0
ROWS=${BF_LOCK_ROWS:-shape-hole shape-empty child reparent}

shapes_pass() {  # shapes_pass WM
  local wm=$1 tag=${1/none/bare} kind grabber during frames
  pass_display 1280x720x24 "$wm"
  start_desktop 120
  look "shapes-desktop-$tag"
  [ "$SEEN_DESKTOP" -gt 0 ] || fail "$tag: the check sees no desktop"
  start_run
  for kind in $ROWS; do
    attack "$TMP/$kind.att" "$kind" 5 200 5000
    grab_loop 4 "$TMP/grabs" & grabber=$!
    watch "during-$kind-$tag" 1
    during=$WORST frames=$(frames_seen "$TMP/during-$kind-$tag.samples")
    wait_until screen_clean 2 || true
    watch "$kind-$tag" 2
    wait "$grabber"
    count_grabs "$TMP/grabs"
    row "$tag $kind" "$(attacks_done "$TMP/$kind.att")" \
      "$(( $(samples_in "$TMP/during-$kind-$tag.samples") + $(samples_in "$TMP/$kind-$tag.samples") ))" \
      "during $during, after $WORST" "during $frames, after $(frames_seen "$TMP/$kind-$tag.samples")" "$GRABBED"
    [ "$WORST" = 0 ] && pass "$tag $kind: no desktop pixel once the lock answered" \
      || fail "$tag $kind: $WORST desktop pixels in the worst screenshot ($kind-$tag.png)"
    [ "$GRABBED" = 0 ] && pass "$tag $kind: no foreign grab succeeds" || fail "$tag $kind: $GRABBED foreign grabs succeeded"
    kill "$ATTACK" 2>/dev/null; wait "$ATTACK" 2>/dev/null
  done
  keys_go_to_the_guard "$tag"
  end_with_password "$tag"
  end_desktop_pass "$tag"
}

for wm in $(pass_wms); do shapes_pass "$wm"; done
figures
finish

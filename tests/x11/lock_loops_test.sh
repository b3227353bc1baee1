# Figures of the frames an attacker that races the covers still wins, on a bare
# server and under a window manager (openbox and metacity on the window-manager
# pass): a window over the whole screen in the desktop's colours raised, or mapped
# raised, painted and unmapped, every 0.3 ms, 1 ms and 10 ms for two seconds while
# screenshots are taken every 100 ms. An X server lets a client that fast win some
# frames, so the figures are printed, not checked; what is checked is that the
# screen is covered once the loop stops, that no foreign grab succeeds meanwhile, and
# that the password still ends the run.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0

loops_pass() {  # loops_pass WM
  local wm=$1 tag=${1/none/bare} kind period loop grabber
  pass_display 1280x720x24 "$wm"
  start_desktop 120
  start_run
  for kind in raise map; do
    for period in 300 1000 10000; do
      "$XPROBE" loop "$kind" "$period" 2000 >"$TMP/loop.txt" & loop=$!
      grab_loop 2 "$TMP/grabs" & grabber=$!
      watch "loop-$kind-$period-$tag" 2
      wait "$loop" "$grabber"
      count_grabs "$TMP/grabs"
      echo "loop: $tag $kind every $period us: $(awk '{ print $2 }' "$TMP/loop.txt") rounds," \
        "frames won $(frames_seen "$TMP/loop-$kind-$period-$tag.samples") of $(samples_in "$TMP/loop-$kind-$period-$tag.samples")," \
        "worst $WORST pixels, foreign grabs won $GRABBED"
      DESKTOP_SEEN=$((DESKTOP_SEEN - WORST))  # figures, not failures
      [ "$GRABBED" = 0 ] || fail "$tag $kind loop: $GRABBED foreign grabs succeeded"
      wait_until screen_clean 2 && pass "$tag $kind loop ($period us): covered once it stops" \
        || fail "$tag $kind loop ($period us): $SEEN_DESKTOP desktop pixels after it stopped"
    done
  done
  end_with_password "$tag"
  kill "$WATCH" "$DESKTOP" 2>/dev/null
  end_display
}

for wm in $(pass_wms); do loops_pass "$wm"; done
figures
finish

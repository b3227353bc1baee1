# The screen changes under a protected run, on a bare server and under a window
# manager (openbox and metacity on the window-manager pass): the X screen grows from
# 1280x720 to 1920x1080 (a RandR mode change) while the run is on, and a display of
# two X screens (the second 800x600, which Qt does not show on) has the desktop on
# both. No screenshot every 100 ms shows a pixel of the desktop once the lock has
# answered, on either screen, also with the pointer moved to the second; no foreign
# grab succeeds from either screen; the password still ends the run. BF_LOCK_ROWS
# picks rows (for a run against another build).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"
ulimit -c 0
ROWS=${BF_LOCK_ROWS:-randr second-screen}
has_row() { [[ " $ROWS " == *" $1 "* ]]; }

randr_pass() {  # randr_pass WM
  local wm=$1 tag=${1/none/bare}
  # A framebuffer as large as the mode it grows to; the run starts at the small one.
  screens_display none 1920x1080x24
  xrandr --newmode 1280x720 0 1280 1280 1280 1280 720 720 720 720 2>/dev/null
  xrandr --addmode screen 1280x720 && xrandr --output screen --mode 1280x720 \
    || { fail "$tag randr: no 1280x720 mode"; end_display; return; }
  [ "$wm" = none ] || start_wm "$wm"
  start_desktop 60
  # The desktop reaches as far as the screen will grow.
  "$XPROBE" overlay 0 0 1920 1080 >/dev/null & PIDS+=($!)
  wait_until '[ -n "$(window_geometry xprobe-overlay)" ]' 3 || true
  start_run
  look
  [ "$SEEN_DESKTOP" = 0 ] || fail "$tag randr: $SEEN_DESKTOP desktop pixels before the change"
  xrandr --output screen --mode 1920x1080 || fail "$tag randr: the mode did not change"
  [ "$(screen_size)" = 1920x1080 ] || fail "$tag randr: the screen is $(screen_size)"
  grab_loop 3 "$TMP/grabs" & local grabber=$!
  wait_until screen_clean 2 || true
  watch "randr-$tag" 2
  wait "$grabber"; count_grabs "$TMP/grabs"
  row "$tag randr 1280x720 -> 1920x1080" 1 "$(samples_in "$TMP/randr-$tag.samples")" "$WORST" \
    "$(frames_seen "$TMP/randr-$tag.samples")" "$GRABBED"
  [ "$WORST" = 0 ] && pass "$tag randr: the grown screen is covered" \
    || fail "$tag randr: $WORST desktop pixels in the worst screenshot (randr-$tag.png)"
  [ "$GRABBED" = 0 ] || fail "$tag randr: $GRABBED foreign grabs succeeded"
  keys_go_to_the_guard "$tag randr"
  end_with_password "$tag randr"
  kill "$WATCH" "$DESKTOP" 2>/dev/null
  end_display
}

second_screen_pass() {  # second_screen_pass WM
  local wm=$1 tag=${1/none/bare} screen1 worst=0 frames=0 n=0 won=0
  screens_display "$wm" 1280x720x24 800x600x24
  screen1=${DISPLAY%.*}.1
  start_desktop 60
  DISPLAY=$screen1 "$XPROBE" desktop-window >/dev/null & PIDS+=($!)
  wait_until "DISPLAY=$screen1 '$XPROBE' watch-desktop 0 100 '$TMP/.s1' | grep -q '^worst [1-9]'" 3 \
    || fail "$tag second-screen: the check sees no desktop there"
  start_run
  for at in screen0 screen1; do
    [ "$at" = screen1 ] && xdotool mousemove --screen 1 400 300
    wait_until "DISPLAY=$screen1 '$XPROBE' watch-desktop 0 100 '$TMP/.s1' | grep -q '^worst 0'" 2 || true
    DISPLAY=$screen1 "$XPROBE" watch-desktop 2000 100 "$TMP/.s1w" >"$TMP/s1-$at.samples"
    convert "$TMP/.s1w-worst.ppm" "$TMP/second-screen-$at-$tag.png"
    worst=$(awk '$1 == "worst" { print $2 }' "$TMP/s1-$at.samples")
    frames=$(frames_seen "$TMP/s1-$at.samples"); n=$(samples_in "$TMP/s1-$at.samples")
    SHOTS=$((SHOTS + n)); DESKTOP_SEEN=$((DESKTOP_SEEN + worst))
    watch "second-screen-first-$at-$tag" 1
    won=0
    for _ in 1 2 3; do
      DISPLAY=$screen1 "$XPROBE" keyboard-grabbable >/dev/null && won=$((won + 1))
      DISPLAY=$screen1 "$XPROBE" pointer-grabbable >/dev/null && won=$((won + 1))
    done
    GRABS_TRIED=$((GRABS_TRIED + 6)); GRABS_WON=$((GRABS_WON + won))
    row "$tag second-screen (pointer on $at)" - "$((n + 10))" "second $worst, first $WORST" "$frames" "$won"
    [ "$worst" = 0 ] && pass "$tag second-screen: covered (pointer on $at)" \
      || fail "$tag second-screen: $worst desktop pixels on the second screen (pointer on $at)"
    [ "$WORST" = 0 ] || fail "$tag second-screen: $WORST desktop pixels on the first (pointer on $at)"
    [ "$won" = 0 ] || fail "$tag second-screen: $won foreign grabs from the second screen"
  done
  keys_go_to_the_guard "$tag second-screen"
  xdotool mousemove --screen 0 300 300
  end_with_password "$tag second-screen"
  end_desktop_pass "$tag"
}

for wm in $(pass_wms); do
  has_row randr && randr_pass "$wm"
  has_row second-screen && second_screen_pass "$wm"
done
figures
finish

# A first run, as a new user has it: no settings folder at all, and "brightfolio /s"
# (what xautolock starts) shows the sample pictures within 2 s, run from the build
# and run from an installed prefix; a copy of the program with no samples beside it
# falls back to the empty settings folder and says "No Files To Display". No run
# writes a settings file. Screenshot: first-run.
source "$(dirname "$0")/lib.sh"
own_display
read -r SW SH <<<"$(screen_size | tr x ' ')"

message_box() {  # a Brightfolio window that is not the full-screen one
  "$XPROBE" mapped-windows | awk -v full="${SW}x${SH}+0+0" '$NF == "Brightfolio" && $2 != full {print $2; exit}'
}
# The share of the screen that is lit, and the share in magenta.
lit() {
  grab "$TMP/.lit.ppm" && convert "$TMP/.lit.ppm" -colorspace gray -threshold 10% -format '%[fx:mean]' info:
}
magenta() {
  grab "$TMP/.mag.ppm" && convert "$TMP/.mag.ppm" -fx 'r > 0.9 && g < 0.1 && b > 0.9 ? 1 : 0' \
    -colorspace gray -format '%[fx:mean]' info:
}
more_than() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v > m) }'; }

# first_run NAME PROGRAM: runs PROGRAM /s with a home of its own; sets SHOWN to the
# milliseconds until a picture was on the screen (empty: none within 5 s; the effect
# is any of them, so the picture may come in parts, or small: Flying Images' first
# copies are some 30 x 20 pixels) and BOX to the geometry of a message box, if one
# came.
first_run() {
  local home=$TMP/$1-home
  mkdir -p "$home"
  xdotool mousemove 5 5
  T0=$(now_ms)
  HOME=$home XDG_CONFIG_HOME=$home/.config "$2" /s & SAVER=$!; PIDS+=("$SAVER")
  SHOWN="" BOX=""
  while [ $(( $(now_ms) - T0 )) -lt 5000 ] && kill -0 "$SAVER" 2>/dev/null; do
    BOX=$(message_box); [ -n "$BOX" ] && break
    if more_than "$(lit)" 0.001; then SHOWN=$(( $(now_ms) - T0 )); break; fi
    sleep 0.05  # the poll's pace: the moment it shows is the figure
  done
  CONFIG=$home/.config/brightfolio
}
end_run() {
  kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 5
  [ "$STATUS" = running ] && { kill -KILL "$SAVER"; fail "the run did not end on SIGTERM"; }
  [ -e "$CONFIG/tovan.INI" ] && fail "$1: a settings file was written" || pass "$1: no settings file written"
}
check_shown() {  # check_shown NAME
  if [ -n "$BOX" ]; then fail "$1: a message instead of the sample pictures"
  elif [ -z "$SHOWN" ]; then fail "$1: no picture within 5 s"
  elif [ "$SHOWN" -le 2000 ]; then pass "$1: a sample picture is on the screen $SHOWN ms after the start"
  else fail "$1: the first sample picture came after $SHOWN ms (at most 2000)"; fi
}

first_run build "$BIN"
check_shown "run from the build"
[ -d "$CONFIG" ] && pass "the settings folder is made" || fail "no settings folder made"
# The screenshot once the effect is over: the screen lit and still.
was=0
wait_until 'now=$(lit); [ "$now" = "$was" ] && more_than "$now" 0.5 || { was=$now; false; }' 6
shot first-run
end_run "run from the build"

# An installed program finds the samples installed beside it, wherever the prefix:
# there they are made one magenta picture, which no sample of the source tree is.
BUILD=$(dirname "$BIN")
if cmake --install "$BUILD" --prefix "$TMP/prefix" >"$TMP/install.log" 2>&1; then
  SAMPLES=$TMP/prefix/share/brightfolio/samples
  [ -f "$SAMPLES/sunrise.jpg" ] && pass "the samples are installed" || fail "no samples in $SAMPLES"
  rm -f "$SAMPLES"/*
  convert -size "${SW}x${SH}" xc:'#ff00ff' BMP3:"$SAMPLES/magenta.bmp"
  first_run installed "$TMP/prefix/bin/brightfolio"
  check_shown "installed in a prefix"
  shown=""
  wait_until 'more_than "$(magenta)" 0.0005' 4 && shown=1
  [ -n "$shown" ] && pass "the installed samples are the ones shown" \
    || fail "installed: no magenta on the screen, so not the prefix's sample"
  end_run "installed in a prefix"
else
  fail "cmake --install: $(tail -n 3 "$TMP/install.log")"
fi

# No samples: the settings folder, empty on a first run.
mkdir -p "$TMP/alone"; cp "$BIN" "$TMP/alone/brightfolio"
first_run alone "$TMP/alone/brightfolio"
[ -z "$SHOWN" ] && [ -n "$BOX" ] && pass "without samples: a message (the settings folder is empty)" \
  || fail "without samples: shown '$SHOWN', message '$BOX'"
shot first-run-no-samples
end_run "without samples"
finish

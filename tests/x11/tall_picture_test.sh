# A valid 2 x 2000 JPEG on a 1920 x 1080 screen, with only effect 15, then only 16
# (pictures floating in a quarter of the screen): it shows, floating, and no "Can not
# display" ends the run; effects 1 and 9 show it too. Screenshots: tall-picture-effect15,
# tall-picture-effect16.
source "$(dirname "$0")/lib.sh"
own_display 1920x1080x24

# Bright from end to end, so that the picture fitted to 1 x 270 (or 1 x 540, 2 x 1080)
# is one light line wherever it floats.
convert -size 2x2000 gradient:'#ffff00-#ff8000' -quality 95 "$TMP/images/tall.jpg"
convert "$TMP/images/tall.jpg" -quality 95 "$TMP/images/tall2.jpg"

message_box() {  # the geometry of a Brightfolio window that is not the full-screen one
  "$XPROBE" mapped-windows | awk '$NF == "Brightfolio" && $2 != "1920x1080+0+0" {print $2; exit}'
}
# How many pixels of the screen are lit.
lit() {
  grab "$TMP/.lit.ppm" && convert "$TMP/.lit.ppm" -colorspace gray -threshold 30% -format '%[fx:int(mean*w*h+0.5)]' info:
}

for effect in 15 16 1 9; do
  write_ini "$effect" "DelayOption=2"
  xdotool mousemove 5 5
  "$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
  wait_window 10 || { fail "effect $effect: no saver window"; continue; }
  most=0
  # A refused picture says so at its load, before it would show: a few seconds of a
  # picture shown without a message are enough.
  for i in $(seq 1 30); do
    [ -n "$(message_box)" ] && break
    n=$(lit)
    [ "${n:-0}" -gt "$most" ] && most=$n
    [ "$most" -ge 250 ] && [ "$i" -ge 8 ] && break
    sleep 0.2  # the samples' pace over the picture's first seconds
  done
  [ "$effect" -ge 15 ] && shot "tall-picture-effect$effect"
  [ -z "$(message_box)" ] && kill -0 $SAVER 2>/dev/null && pass "effect $effect: no \"Can not display\", the run goes on" \
    || fail "effect $effect: the picture was refused"
  # A line of 270 pixels (effects 15 and 16), of 540 (9) or 1080 (1), give or take its
  # rounding and trails.
  [ "$most" -ge 250 ] && pass "effect $effect: the picture shows ($most pixels lit)" \
    || fail "effect $effect: only $most pixels lit"
  kill $SAVER 2>/dev/null
  wait_exit $SAVER 5
done
finish

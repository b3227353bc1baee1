# Without ImgDir in tovan.INI the picture folder is the settings folder: its own
# pictures are shown when it holds any, the sample pictures installed with the program
# only while it holds none (a first run).
source "$(dirname "$0")/lib.sh"
own_display
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))

# Settings with effect 1 alone, alphabetical order, no ImgDir.
{
  echo "[tovan]"
  for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" = 0 ] && echo -1 || echo ' 0')"; done
  echo "DelayOption=30"
  echo "ImgOrder= 1"
} >"$CONF/tovan.INI"

# A run until CHECK holds (or 15 s pass); then it is ended.
run_until() {  # run_until WHAT CHECK
  "$BIN" /s 2>>"$TMP/run.err" & SAVER=$!; PIDS+=("$SAVER")
  wait_window 10 || fail "$1: no saver window"
  if wait_until "$2" 15; then pass "$1"; else fail "$1"; shot "default_folder_$(date +%s%N)"; fi
  kill -TERM "$SAVER" 2>/dev/null
  wait_exit "$SAVER" 5
}

# A picture of the user's own in the settings folder.
convert -size 400x300 xc:'#0000ff' BMP3:"$CONF/mine.bmp"
run_until "a picture in the settings folder is shown" '[ "$(pixel $CX $CY)" = 0000ff ]'
grep -q "No Files To Display" "$TMP/run.err" && fail "it said there were no pictures"

# The settings folder without pictures of its own (the daily wallpaper's bitmap is the
# program's): the first sample picture in alphabetical order, fitted to the screen.
rm "$CONF/mine.bmp"
convert -size 400x300 xc:'#ff0000' BMP3:"$CONF/tovan_w.bmp"
first=$(ls "$SRC/samples" | grep -iE '\.(bmp|jpe?g|gif|tiff?|png|webp)$' | LC_ALL=C sort | head -n1)
[ -n "$first" ] || fail "no sample pictures in $SRC/samples"
convert "$SRC/samples/$first" -resize "${SW}x${SH}>" -background black -gravity center \
  -extent "${SW}x${SH}" "$TMP/.want.ppm"
# The screen against the sample as it would show: a small difference from scaling
# filters, a large one for anything else.
near_sample() {
  local d
  grab "$TMP/.screen.ppm" || return 1
  d=$(compare -metric RMSE "$TMP/.screen.ppm" "$TMP/.want.ppm" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  echo "$d" >"$TMP/.rmse"
  awk -v d="$d" 'BEGIN { exit !(d != "" && d < 0.06) }'
}
run_until "an empty settings folder shows the samples ($first)" near_sample
echo "  difference from $first: $(cat "$TMP/.rmse")"
finish

# Whole-frame checks of the window tests, sourced after lib.sh: where a test says the
# screen shows a picture exactly, it compares every pixel of the screen with it, not a
# few probes.

# A picture of random colours whose green is always full and whose red and blue stay
# below 0x80, so a probe tells it from the pure red, yellow and black the tests use
# elsewhere, while a piece copied a pixel off, mirrored or from the wrong place differs.
noise_picture() {  # noise_picture W H FILE
  convert -size "$1x$2" xc:black -seed 7 +noise Random -channel G -evaluate set 100% \
    -channel RB -evaluate divide 2 +channel -depth 8 BMP3:"$3"
}

# Where the saver puts a picture it shows at its own size (no larger than the screen,
# EnlargeImage off): centred. Sets PIC_X PIC_Y PIC_W PIC_H. Give it even sides on an
# even screen, so the centre is not a matter of rounding.
placement() {  # placement PICTURE
  local sw sh
  read -r sw sh <<<"$(screen_size | tr x ' ')"
  read -r PIC_W PIC_H <<<"$(identify -format '%w %h' "$1")"
  PIC_X=$(( sw / 2 - PIC_W / 2 )); PIC_Y=$(( sh / 2 - PIC_H / 2 ))
}

# The whole screen as the saver shows PICTURE at its own size: centred on black.
# Pictures the saver resamples have no exact frame; keep them out of this.
placed_frame() {  # placed_frame PICTURE OUT.ppm
  local sw sh
  read -r sw sh <<<"$(screen_size | tr x ' ')"
  placement "$1"
  convert -size "${sw}x${sh}" xc:black "$1" -geometry "+$PIC_X+$PIC_Y" -composite \
    -depth 8 "$2"
}

# How many screen pixels differ from EXPECTED (0: the screen is exactly it; -1: no
# answer). The screen read stays in $TMP/.frame.ppm.
frame_diff() {  # frame_diff EXPECTED.ppm
  local out rc
  grab "$TMP/.frame.ppm" || { echo -1; return; }
  out=$(compare -metric AE "$TMP/.frame.ppm" "$1" null: 2>&1); rc=$?
  # 0 alike, 1 different; anything else (sizes differ, unreadable) is no count.
  if [ $rc -le 1 ] && [[ $out =~ ^[0-9.e+]+$ ]]; then
    awk '{printf "%d\n", $1}' <<<"$out"
  else
    echo "compare: $out" >&2
    echo -1
  fi
}

# Waits until the screen is exactly EXPECTED, up to SECONDS. When it never is, sets
# FRAME_DIFF to how many pixels differed and where, and keeps the last screen read as
# $TMP/NAME.png (copied out with the shots when BF_SHOT_DIR is set).
wait_frame() {  # wait_frame EXPECTED.ppm SECONDS NAME
  local deadline=$(( $(now_ms) + $2 * 1000 )) n
  while :; do
    n=$(frame_diff "$1")
    [ "$n" = 0 ] && return 0
    [ "$(now_ms)" -ge "$deadline" ] && break
    sleep 0.05  # the poll's pace
  done
  FRAME_DIFF="$n pixels differ"
  if [ "$n" -gt 0 ]; then
    # The box around them; the black border keeps the trim off the image's own corners.
    FRAME_DIFF="$FRAME_DIFF, within $(convert "$TMP/.frame.ppm" "$1" -compose difference \
      -composite -threshold 0 -bordercolor black -border 1 -format '%@' info: \
      | awk -F'[x+]' '{printf "%sx%s+%d+%d", $1, $2, $3 - 1, $4 - 1}')"
  fi
  convert "$TMP/.frame.ppm" "$TMP/$3.png" 2>/dev/null
  return 1
}

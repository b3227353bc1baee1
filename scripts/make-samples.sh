#!/usr/bin/env bash
# Makes the sample pictures in samples/: four 3840x2160 scenes (a 4K screen's size, so
# that a first run fills it unenlarged) drawn by ImageMagick from gradients, a seeded
# plasma and plain shapes, one of each format the saver reads (BMP, JPG, GIF, TIF),
# each kept small on disk. The shapes are drawn on a 1280x720 plan scaled by S. They
# belong to the project and share its licence. Run again after changing a scene; the
# output is committed.
#   bash scripts/make-samples.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-samples}
mkdir -p "$OUT"
S=3
W=$((1280 * S)) H=$((720 * S))
D="scale $S,$S "  # each shape in the plan's units
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Sunrise (JPEG): a warm sky over layered hills, a sun and its glow; smooth areas,
# so the JPEG stays small.
convert -size ${W}x${H} gradient:'#1b2a6b'-'#f6a04d' \
  \( -size $((560 * S))x$((560 * S)) radial-gradient:'#fff6c0'-none \) -gravity center \
  -geometry +$((180 * S))+$((90 * S)) -composite -gravity northwest \
  -fill '#fff3b0' -draw "${D}circle 820,450 820,395" \
  -fill '#5a3d6e' -draw "${D}polygon 0,520 180,430 360,500 560,400 760,480 980,410 1280,500 1280,720 0,720" \
  -fill '#3a2a52' -draw "${D}polygon 0,600 220,520 470,590 700,530 940,600 1160,540 1280,570 1280,720 0,720" \
  -fill '#1f1733' -draw "${D}polygon 0,680 300,620 620,670 900,630 1280,690 1280,720 0,720" \
  -quality 82 -sampling-factor 4:2:0 -strip "$OUT/sunrise.jpg"

# Ocean (BMP): bands of sea and sky in 8-bit colour with run-length coding, which
# keeps a picture of long single-coloured runs small; a sailing boat and gulls.
convert -size ${W}x$((360 * S)) gradient:'#9fd3f0'-'#3f86c7' \
  \( -size ${W}x$((360 * S)) gradient:'#1565a8'-'#07224a' \) -append \
  -fill '#ffffff' -draw "${D}polygon 600,400 600,230 700,400" -draw "${D}polygon 590,400 590,260 520,400" \
  -fill '#7a4a24' -draw "${D}polygon 490,405 730,405 700,445 520,445" \
  -stroke '#ffffff' -strokewidth 3 -fill none \
  -draw "${D}arc 200,440 340,500 200,340" -draw "${D}arc 900,420 1100,480 200,340" \
  -draw "${D}arc 100,560 260,620 200,340" -draw "${D}arc 760,620 960,690 200,340" \
  -stroke '#20304a' -strokewidth 4 \
  -draw "${D}path 'M 300,120 Q 330,95 360,120 Q 390,95 420,120'" \
  -draw "${D}path 'M 880,80 Q 905,60 930,80 Q 955,60 980,80'" \
  +dither -colors 64 -type Palette -compress RLE BMP3:"$OUT/ocean.bmp"

# Forest (GIF): pines on a green hillside under a pale sky, few flat colours.
trees=()
for i in $(seq 0 15); do
  x=$(( 40 + i * 80 + (i * 37 % 30) )); top=$(( 260 + (i * 53 % 140) )); b=$(( top + 300 ))
  trees+=(-fill "#$(printf '%02x%02x%02x' $((20 + i * 3 % 20)) $((80 + i * 7 % 50)) $((40 + i * 5 % 20)))"
          -draw "${D}polygon $x,$top $((x - 70)),$b $((x + 70)),$b"
          -fill '#4a3020' -draw "${D}rectangle $((x - 8)),$b $((x + 8)),$((b + 40))")
done
convert -size ${W}x${H} gradient:'#dff3e4'-'#a7d8b8' \
  -fill '#6fae5a' -draw "${D}ellipse 640,900 900,380 180,360" \
  "${trees[@]}" \
  -fill '#fefae0' -draw "${D}circle 1120,110 1120,60" \
  +dither -colors 32 "$OUT/forest.gif"

# City (TIFF): a skyline of towers with lit windows against a plasma dusk, softened
# so that LZW coding has little to do.
convert -seed 11 -size 320x180 plasma:'#3b1f5c'-'#e85d75' -blur 0x14 -resize ${W}x${H}! +dither \
  -colors 48 "$TMP/dusk.png"
towers=() windows=()
x=0; i=0
while [ $x -lt 1280 ]; do
  w=$(( 70 + (i * 47 % 90) )); top=$(( 180 + (i * 71 % 300) ))
  towers+=(-fill "#$(printf '%02x%02x%02x' $((18 + i % 4 * 6)) $((20 + i % 3 * 6)) $((40 + i % 5 * 6)))"
           -draw "${D}rectangle $x,$top $((x + w)),720")
  for ((wy = top + 20; wy < 720 - 30; wy += 36)); do
    for ((wx = x + 12; wx < x + w - 20; wx += 26)); do
      (( (wx * 7 + wy * 3 + i) % 5 < 2 )) && windows+=(-draw "${D}rectangle $wx,$wy $((wx + 10)),$((wy + 16))")
    done
  done
  x=$(( x + w + 6 )); i=$(( i + 1 ))
done
convert "$TMP/dusk.png" "${towers[@]}" -fill '#ffd27a' "${windows[@]}" \
  +dither -colors 64 -depth 8 -compress LZW "$OUT/city.tif"

ls -l "$OUT"/sunrise.jpg "$OUT"/ocean.bmp "$OUT"/forest.gif "$OUT"/city.tif

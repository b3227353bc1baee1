# Pictures people have, on a 3840x2160 screen: a camera's 16-bit PNG of 6000x4000
# (some 100 MB, as photos of that depth are) is shown fitted to the screen, not "Can
# not display"; and on a first run the sample pictures fill the screen, corner to
# corner, with enlarging off, each of the four. Screenshots: uhd_png16, uhd_samples,
# uhd_sample_1 to uhd_sample_4.
source "$(dirname "$0")/lib.sh"

own_display 3840x2160x24
read -r SW SH <<<"$(screen_size | tr x ' ')"
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }

message_box() {  # a Brightfolio window that is not the full-screen one
  "$XPROBE" mapped-windows | awk -v full="${SW}x${SH}+0+0" '$NF == "Brightfolio" && $2 != full {print $2; exit}'
}
end_run() {
  kill "$SAVER" 2>/dev/null; wait_exit "$SAVER" 5
  [ "$STATUS" = running ] && { kill -KILL "$SAVER"; fail "$1: the run did not end on SIGTERM"; }
}

# Red on the left half, blue on the right, in the high bytes; noise in the low ones,
# so that it compresses as a photo does. Rows unfiltered, zlib's fastest level.
python3 - "$TMP/images/photo.png" <<'EOF'
import os, struct, sys, zlib
w, h = 6000, 4000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
high = (bytes([0xC0, 0x20, 0x20]) * (w // 2)) + (bytes([0x20, 0x20, 0xC0]) * (w - w // 2))
z = zlib.compressobj(1)
idat = []
row = bytearray(6 * w)
row[0::2] = high
for _ in range(h):
    row[1::2] = os.urandom(3 * w)
    idat.append(z.compress(b"\0" + bytes(row)))
idat.append(z.flush())
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(idat)) + chunk(b"IEND", b""))
EOF
size=$(stat -c %s "$TMP/images/photo.png")
[ "$size" -gt $((40 << 20)) ] || fail "the photo is only $size bytes"
echo "photo.png: $size bytes"

# Effect 1 (None): the picture at once, fitted (3240x2160 in the middle).
write_ini "1" "DelayOption=8
EnlargeImage=0"
xdotool mousemove 5 5
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
near() {  # near RRGGBB RRGGBB: each channel within 2
  local i d
  [ ${#1} = 6 ] && [ ${#2} = 6 ] || return 1
  for i in 0 2 4; do
    d=$(( 16#${1:i:2} - 16#${2:i:2} ))
    [ $d -le 2 ] && [ $d -ge -2 ] || return 1
  done
}
shown() { read -r L R E <<<"$(pixels 800 1080 3000 1080 100 1080)"; near "$L" c02020 && near "$R" 2020c0; }
if wait_until shown 20; then
  pass "the 16-bit 6000x4000 PNG is shown (left $L, right $R)"
  [ "$E" = 000000 ] && pass "fitted to the screen's height, black beside it" || fail "beside the picture: $E"
else
  fail "the 16-bit PNG is not shown: left $L, right $R, message box '$(message_box)'"
fi
shot uhd_png16
kill -0 "$SAVER" 2>/dev/null && pass "the run goes on" || fail "the run ended"
end_run "the 16-bit PNG"

# A first run: no settings folder, the samples.
home=$TMP/first-home
mkdir -p "$home"
xdotool mousemove 5 5
HOME=$home XDG_CONFIG_HOME=$home/.config "$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window on a first run"
corners() {
  read -r A B C D <<<"$(pixels 4 4 3835 4 4 2155 3835 2155)"
  [ "$A" != 000000 ] && [ "$B" != 000000 ] && [ "$C" != 000000 ] && [ "$D" != 000000 ]
}
# (A first run changes pictures through every effect, some of which stand black at the
# bottom for seconds at 4K on a loaded machine: the picture that stands is the check.)
if wait_until corners 40; then
  pass "a sample picture fills the 4K screen to its corners ($A $B $C $D)"
else
  shot uhd_samples_black
  fail "the sample leaves the corners black: $A $B $C $D, message box '$(message_box)' (uhd_samples_black.png)"
fi
# Still, for the shot: two grabs a moment apart the same.
for _ in $(seq 1 30); do
  grab "$TMP/.a.ppm"; sleep 0.3; grab "$TMP/.b.ppm"  # a moment in which a still picture does not change
  cmp -s "$TMP/.a.ppm" "$TMP/.b.ppm" && break
done
shot uhd_samples
end_run "the samples"

# Each of the four, one after another (alphabetical, 2 s each, no effect): each fills
# the screen.
mkdir -p "$TMP/samples"
cp "$SRC"/samples/* "$TMP/samples/"
write_ini "1" "DelayOption=2
EnlargeImage=0
ImgOrder=1"
sed -i "s|^ImgDir=.*|ImgDir=$TMP/samples/|" "$CONF/tovan.INI"
xdotool mousemove 5 5
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window for the samples"
# Which sample: the top left and bottom right corners, to a sixteenth of each channel
# (a reduced decode and the full one differ in the last bits).
nibbles() { for c in "$@"; do printf '%s%s%s' "${c:0:1}" "${c:2:1}" "${c:4:1}"; done; }
seen=""
still() { sleep 0.3; }  # a moment in which a picture that stands does not change
for n in 1 2 3 4; do
  # A picture counts once it stands still (the same in two grabs a moment apart).
  if wait_until 'corners && sig=$(nibbles "$A" "$D") && still && corners &&
                 [ "$(nibbles "$A" "$D")" = "$sig" ] && ! grep -qx "$sig" <<<"$seen"' 15; then
    seen="$seen
$sig"
    shot "uhd_sample_$n"
    pass "sample $n fills the screen ($A $B $C $D)"
  else
    fail "sample $n: corners $A $B $C $D"
  fi
done
end_run "the four samples"
finish

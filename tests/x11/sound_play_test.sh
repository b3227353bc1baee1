# The sound dialog's Play without an audio device (SDL given a driver that does not
# exist): a message box in the window says the sound cannot play, the dialog stays;
# with a device (SDL's dummy driver) Play says nothing. Screenshot: sound_no_device.
source "$(dirname "$0")/lib.sh"

own_display 1280x720x24
SELDIR="Select the folder containing your image files"
SOUND="Select Sound Files"
WAV=$(readlink -f "$SRC/tests/fixtures/sound/short.wav")
convert -size 64x48 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=8
[csound]
AllImageFiles=$WAV
Flag1_All_Images= 0"

# A window of the program that is none of its dialogs: the message box.
message_box() {
  "$XPROBE" mapped-windows | awk '{ n = $3; for (i = 4; i <= NF; i++) n = n " " $i }
    n == "Brightfolio" { print $2; exit }'
}

play_in_sound_dialog() {  # play_in_sound_dialog DRIVER
  SDL_AUDIODRIVER=$1 "$BIN" /c 2>"$TMP/$1.err" & P=$!; PIDS+=("$P")
  wait_drawn "Settings" 10 || { fail "$1: no settings dialog"; return 1; }
  click_centre "Settings" 6840 3885 1695 495  # Select Image Folder
  wait_drawn "$SELDIR" 10 || { fail "$1: no image folder dialog"; return 1; }
  click_centre "$SELDIR" 6345 3090 1680 405  # Select Sound
  wait_drawn "$SOUND" 10 || { shot no_sound_dialog_$1; fail "$1: no sound dialog"; return 1; }
  [ -z "$(message_box)" ] || { fail "$1: a message before Play"; return 1; }
  click_centre "$SOUND" 645 3465 975 375  # Play
}

if play_in_sound_dialog no-such-driver; then
  if wait_until '[ -n "$(message_box)" ]' 5; then
    pass "without an audio device Play shows a message box ($(message_box))"
    window_drawn "Brightfolio" && pass "it is drawn" || fail "the message box is not drawn"
  else
    fail "without an audio device Play shows nothing in the window (stderr: $(head -c 200 "$TMP/no-such-driver.err"))"
  fi
  shot sound_no_device
  window_up "$SOUND" && pass "the sound dialog stays" || fail "the sound dialog went"
fi
kill "$P" 2>/dev/null; wait_exit "$P" 5

if play_in_sound_dialog dummy; then
  sleep 1.5  # a moment in which no message may come
  [ -z "$(message_box)" ] && pass "with a device Play says nothing" || fail "a message box with a device"
fi
kill "$P" 2>/dev/null; wait_exit "$P" 5
finish

# The user's first movement counts wherever the pointer stands: over the black of the
# window right after the start, and over a picture that followed one of the same size
# (placed where the last one stood). A one-pixel movement ends an unprotected run and
# opens the password check of a protected (guarded) one.
source "$(dirname "$0")/lib.sh"
own_display
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
rm -f "$CONF/tovan.dat"

# Ends a protected run whose check is open with the password.
end_check() {  # end_check PID WHAT
  xdotool type --delay 30 secret
  xdotool key Return
  wait_exit "$1" 5
  [ "$STATUS" = running ] && { fail "$2: the password did not end the run"; kill -KILL "$1"; }
}

# run_case NAME PROTECTED: starts the run set up before, waits for what READY waits
# for, moves the pointer by one pixel and checks that this first movement counted.
run_case() {  # run_case NAME PROTECTED READY
  local name=$1 prot=$2 run
  "$BIN" /s 2>>"$TMP/run.err" & run=$!; PIDS+=("$run")
  wait_window 10 || { fail "$name: no saver window"; kill -KILL $run; return; }
  if ! eval "$3"; then fail "$name: the picture did not show"; kill -KILL $run; return; fi
  # The slideshow tells the guard where the picture stands when it shows, over a pipe
  # between the two that shows nothing outside.
  sleep 0.3  # a moment for that note to arrive
  kill -0 $run 2>/dev/null || { fail "$name: ended before any movement"; return; }
  xdotool mousemove_relative 1 0
  if [ "$prot" = 1 ]; then
    if wait_for "Password Protection" 4; then
      pass "$name: the first one-pixel movement opens the password check"
      end_check $run "$name"
    else
      fail "$name: the first one-pixel movement did not open the password check"
      xdotool mousemove_relative 1 0
      wait_for "Password Protection" 4 && echo "  (the second movement opened it)" && end_check $run "$name"
      kill -KILL $run 2>/dev/null
    fi
  else
    wait_exit $run 3
    if [ "$STATUS" = 0 ]; then
      pass "$name: the first one-pixel movement ends the run"
    else
      fail "$name: the first one-pixel movement did not end the run ($STATUS)"
      xdotool mousemove_relative 1 0
      wait_exit $run 3
      [ "$STATUS" = 0 ] && echo "  (the second movement ended it)"
      kill -KILL $run 2>/dev/null
    fi
  fi
}

# Over the black right after the start: a 200x150 picture in the middle, the pointer
# at (100, 100), well outside it.
rm -f "$TMP"/images/*
convert -size 200x150 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"
for prot in 0 1; do
  if [ $prot = 1 ]; then write_password_record; else rm -f "$CONF/tovan.dat"; fi
  xdotool mousemove 100 100
  run_case "over black at the start (protected $prot)" $prot "wait_pixel $CX $CY ff0000 10"
done

# A change between two pictures of the screen's size, by effect 1 and by effect 2: the
# second is placed where the first stood, under the pointer at the centre.
rm -f "$TMP"/images/*
convert -size ${SW}x${SH} xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
convert -size ${SW}x${SH} xc:'#00ff00' BMP3:"$TMP/images/B.BMP"
# B shown all over, the transition done.
b_shown() { [ "$(pixels $CX $CY 5 5 $((SW - 5)) $((SH - 5)))" = "00ff00 00ff00 00ff00 " ]; }
for effect in 1 2; do
  write_ini "$effect" "DelayOption=3"
  for prot in 0 1; do
    if [ $prot = 1 ]; then write_password_record; else rm -f "$CONF/tovan.dat"; fi
    xdotool mousemove $CX $CY
    run_case "after a change to a picture of the same size (effect $effect, protected $prot)" $prot \
      "wait_pixel $CX $CY ff0000 10 && wait_until b_shown 15"
  done
done
finish

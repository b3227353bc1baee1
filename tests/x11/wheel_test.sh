# Turns of the mouse wheel under a still pointer are no activity, alike in a run of one
# process and in a protected (guarded) one: the run goes on and no password check
# opens; a movement afterwards still ends the run or opens the check.
source "$(dirname "$0")/lib.sh"
own_display
read -r SW SH <<<"$(screen_size | tr x ' ')"
CX=$((SW / 2)); CY=$((SH / 2))
convert -size 400x300 xc:'#ff0000' BMP3:"$TMP/images/A.BMP"
write_ini "1" "DelayOption=30"

for run in "0 100 100 black" "0 $CX $CY picture" "1 100 100 black" "1 $CX $CY picture"; do
  read -r prot px py over <<<"$run"
  if [ $prot = 1 ]; then write_password_record; what="a protected run"; else rm -f "$CONF/tovan.dat"; what="a run"; fi
  what="$what, over the $over"
  xdotool mousemove $px $py
  "$BIN" /s 2>>"$TMP/run.err" & RUN=$!; PIDS+=("$RUN")
  wait_window 10 || fail "$what: no saver window"
  wait_pixel $CX $CY ff0000 10 || fail "$what: the picture did not show"
  # A run of one process takes the wheel in its window, drawn by now; the guard of a
  # protected one only once it holds the pointer.
  [ $prot = 0 ] || wait_until pointer_held 5 || fail "$what: the pointer is not held"
  for b in 4 5 4 5 6 7; do xdotool click $b; done
  sleep 1.5  # time for a check to open or the run to end, were the wheel activity
  if [ $prot = 1 ]; then
    window_up "Password Protection" && fail "$what: the wheel opened the password check" \
      || pass "$what: the wheel opens no password check"
  fi
  kill -0 $RUN 2>/dev/null && pass "$what: the wheel does not end it" || fail "$what: the wheel ended it"
  xdotool mousemove_relative 1 0
  if [ $prot = 1 ]; then
    if wait_for "Password Protection" 4; then
      pass "$what: a movement then opens the check"
      xdotool type --delay 30 secret
      xdotool key Return
    else
      fail "$what: a movement did not open the check"
    fi
  fi
  wait_exit $RUN 5
  [ "$STATUS" = 0 ] && pass "$what: ended with status 0" || { fail "$what: status $STATUS"; kill -KILL $RUN; }
done
finish

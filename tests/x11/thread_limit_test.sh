# A task limit under which threads cannot be started (prlimit --nproc on the running
# saver): the picture whose load needs one says "Can not display ...", its OK ends the
# run and the process ends, instead of a black screen waiting for ever. Twice: with no
# thread to be had at all, and with one, for the decode, while Qt's pool can start
# none for the resize. Run as an unprivileged user, since the limit does not hold root.
# Screenshot: thread-limit-cannot-display.
source "$(dirname "$0")/lib.sh"
own_display

command -v prlimit >/dev/null || { echo "prlimit is not installed: skipped"; exit 77; }
# A user of its own, one for each pass: the limit counts every task of the user.
unprivileged_user "bflimit${TEST_WM:+-wm}" || { echo "no unprivileged user to run the saver as: skipped"; exit 77; }

# Everything the user's saver reads lies in the user's folder.
cp "$BIN" "$UTMP/brightfolio"
user_run_folders 2
# A small first picture, decoded and shown without any thread of Qt's; then one larger
# than the screen, which Qt resamples on threads of its pool (a bitmap: a JPEG is
# decoded straight at the screen's size, with no resampling of Qt's).
convert -size 320x200 xc:'#ff0000' BMP3:"$UTMP/pictures/A.BMP"
convert -size 2400x1400 xc:'#00ff00' BMP3:"$UTMP/pictures/B.BMP"
user_owns
read -r SW SH <<<"$(screen_size | tr x ' ')"
message_box() {  # the geometry of a Brightfolio window that is not the full-screen one
  "$XPROBE" mapped-windows | awk -v full="${SW}x${SH}+0+0" '$NF == "Brightfolio" && $2 != full {print $2; exit}'
}
saver_pid() { pgrep -u "$TEST_USER" -f "^$UTMP/brightfolio /s" | head -n1; }

run_limited() {  # run_limited WHAT EXTRA_TASKS
  local what=$1 extra=$2 pid tasks
  xdotool mousemove 5 5
  "${AS_USER[@]}" "${USER_ENV[@]}" "$UTMP/brightfolio" /s >"$TMP/saver.log" 2>&1 & RUNNER=$!
  PIDS+=("$RUNNER")
  wait_pixel $((SW / 2)) $((SH / 2)) ff0000 10 || { fail "$what: the first picture is not shown"; return; }
  pid=$(saver_pid)
  [ -n "$pid" ] || { fail "$what: no saver process"; return; }
  # Every task of the user counts against the limit (a desktop user has many more).
  tasks=$(ps -L -u "$TEST_USER" -o lwp= | wc -l)
  [ "$extra" = 0 ] && limit=1 || limit=$((tasks + extra))
  # As the user itself: lowering a limit of its own needs no privilege.
  "${AS_USER[@]}" prlimit --pid "$pid" --nproc="$limit:$limit" || { fail "$what: cannot set the limit"; return; }
  wait_until '[ -n "$(message_box)" ]' 10
  if [ -n "$(message_box)" ]; then
    pass "$what: \"Can not display\" is shown"
    [ "$extra" = 0 ] && shot thread-limit-cannot-display
  else
    fail "$what: no message within 10 s (centre $(pixel $((SW / 2)) $((SH / 2))))"
  fi
  xdotool key Return
  wait_exit "$RUNNER" 5
  if [ "$STATUS" = 0 ]; then pass "$what: its OK ends the run with status 0"
  else fail "$what: the saver did not end after the message (status $STATUS)"; kill -KILL "$pid" 2>/dev/null
  fi
  [ -z "$(saver_pid)" ] && pass "$what: no process left" || fail "$what: a process is left"
}

run_limited "no thread at all" 0
# A task of the user's that ends or starts meanwhile moves the count: when the worker
# itself was refused, this case tried nothing new, so it is run again.
for try in 1 2 3; do
  run_limited "no thread for Qt's pool" 1
  grep -q 'QThread::start: Thread creation error' "$TMP/saver.log" && break
  echo "the worker was refused too (try $try): once more"
done
grep -q 'QThread::start: Thread creation error' "$TMP/saver.log" \
  && pass "the second time the worker ran and Qt's pool could not start its threads" \
  || fail "Qt's pool started its threads: the second case tried nothing new"
finish

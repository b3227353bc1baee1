# Kills the writer (SIGKILL) at random moments during thousands of settings and
# password-file writes; after each kill both files must read back whole: either as
# before the interrupted write or as after it, never empty or unreadable.
# Then the same for OK in the settings window, over and over: after each kill the
# settings file must hold one OK's keys (never some of one round and some of another),
# and the next start must remove every temporary file the killed writes left.
DRIVER=$1
ROUNDS=${BF_KILL_ROUNDS:-300}
OK_ROUNDS=${BF_KILL_OK_ROUNDS:-200}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
status=0
"$DRIVER" "$DIR" --once >/dev/null || { echo "FAIL: first write"; exit 1; }
writes=0 bad=0 checked=0
for i in $(seq 1 "$ROUNDS"); do
  "$DRIVER" "$DIR" >"$DIR/out" 2>"$DIR/err" & pid=$!
  sleep "0.0$(( RANDOM % 40 + 1 ))"
  kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  last=$(tail -n 1 "$DIR/out" 2>/dev/null); writes=$((writes + ${last:-0} + 1))
  checked=$((checked + 2))
  state=$("$DRIVER" "$DIR" --check 2>&1)
  if ! [[ $state =~ ^DelayOption\ ([2-9]|[1-4][0-9]|5[01])\ Password\ pw[a-z]{1,7}\ PassProt\ 1$ ]] \
     || [ ! -s "$DIR/tovan.INI" ] || [ ! -s "$DIR/tovan.dat" ] || grep -q message "$DIR/err"; then
    echo "FAIL after kill $i: $state"; bad=$((bad + 1))
  fi
done
stray=$(find "$DIR" -name '*.tmp-*' | wc -l)
echo "writes attempted: $((writes * 2)), kills: $ROUNDS, files checked: $checked, unreadable: $bad," \
  "temporary files left by kills: $stray"
[ "$bad" = 0 ] || status=1

OK=$DIR/ok
mkdir "$OK"
"$DRIVER" "$OK" --ok-once >/dev/null || { echo "FAIL: first OK"; exit 1; }
oks=0 bad=0 half=0 checked=0 left=0 stale=0
for i in $(seq 1 "$OK_ROUNDS"); do
  "$DRIVER" "$OK" --ok >"$DIR/out" 2>"$DIR/err" & pid=$!
  sleep "0.0$(( RANDOM % 40 + 1 ))"
  kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  last=$(tail -n 1 "$DIR/out" 2>/dev/null); oks=$((oks + ${last:-0} + 1))
  left=$((left + $(find "$OK" -name '*.tmp-*' | wc -l)))
  "$DRIVER" "$OK" --start 2>>"$DIR/err"
  after=$(find "$OK" -name '*.tmp-*' | wc -l)
  [ "$after" = 0 ] || echo "FAIL after kill $i: the next start left $(find "$OK" -name '*.tmp-*')"
  stale=$((stale + after))
  checked=$((checked + 2))
  state=$("$DRIVER" "$OK" --ok-check 2>&1)
  if [[ $state == half-applied* ]]; then
    echo "FAIL after kill $i: $state"; half=$((half + 1))
  elif ! [[ $state =~ ^round\ [0-9]+\ Password\ pw$ ]] || [ ! -s "$OK/tovan.INI" ] \
       || [ ! -s "$OK/tovan.dat" ] || grep -q message "$DIR/err"; then
    echo "FAIL after kill $i: $state $(cat "$DIR/err")"; bad=$((bad + 1))
  fi
done
echo "OK in the settings window: OKs pressed: $oks, kills: $OK_ROUNDS, files checked: $checked," \
  "unreadable: $bad, half-applied: $half, temporary files left by kills: $left," \
  "left after the next start: $stale"
[ "$bad$half$stale" = 000 ] || status=1
[ "$status" = 0 ] && echo "all checks passed"
exit "$status"

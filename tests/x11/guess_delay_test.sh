# Guessing the password of a protected run: a script types wrong passwords through
# XTest as fast as the windows let it, for BF_GUESS_SECONDS (10 unless told; 60 for
# the figure the issue asks). Each "Incorrect Password" box is one check made. A first
# wrong entry costs nothing; after each further one the next check waits 1 s, then 2,
# 4 and so on up to 30 s: the checks made fall to the few the waits leave, each gap at
# least its wait, and the run stays.
# Prints "checks N in S s" and the gaps. Screenshot: guess-wait (the check window
# telling the wait).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guard_lib.sh"

SECONDS_TO_GUESS=${BF_GUESS_SECONDS:-10}
own_display
start_run
T0=$(now_ms)
END=$((T0 + SECONDS_TO_GUESS * 1000))
CHECKS=0 LAST=-1 GAPS=() SHOT_WAIT=""
while [ "$(now_ms)" -lt "$END" ]; do
  if window_up "Password Check"; then
    t=$(( $(now_ms) - T0 ))
    CHECKS=$((CHECKS + 1))
    [ "$LAST" -ge 0 ] && GAPS+=($((t - LAST)))
    LAST=$t
    xdotool key Return
    wait_for "Password Check" 2 gone
  elif window_up "Password Protection"; then
    xdotool type --delay 0 "wrong"
    xdotool key Return
    # The answer, or nothing when the check refused the entry for its wait.
    wait_until 'window_up "Password Check"' 0.3 \
      || { [ -z "$SHOT_WAIT" ] && [ "$CHECKS" -gt 0 ] && shot guess-wait && SHOT_WAIT=1; true; }
  else
    xdotool key shift
    wait_for "Password Protection" 2
  fi
done
echo "checks $CHECKS in $SECONDS_TO_GUESS s; gaps (ms): ${GAPS[*]:-none}"
kill -0 "$RUN" 2>/dev/null && pass "the run stays through the guessing" || fail "the guessing ended the run"
[ "$CHECKS" -ge 2 ] && pass "$CHECKS checks were made" || fail "only $CHECKS checks were made: the script does not reach the check"

# The first slip is free, then each wait doubles from 1 s up to 30 s: the checks that
# fit into the time.
allowed=2 at=0 wait=1000
while [ $((at + wait)) -le $((SECONDS_TO_GUESS * 1000)) ]; do
  at=$((at + wait)); allowed=$((allowed + 1))
  wait=$((wait * 2)); [ "$wait" -gt 30000 ] && wait=30000
done
[ "$CHECKS" -le "$allowed" ] && pass "no more checks than the waits allow ($CHECKS of at most $allowed)" \
  || fail "$CHECKS checks in $SECONDS_TO_GUESS s, where the waits allow $allowed"
wait=0 i=0 short=0
for g in "${GAPS[@]}"; do
  i=$((i + 1))
  [ "$g" -lt "$wait" ] && { short=$((short + 1)); [ "$short" -le 3 ] && echo "gap $i: $g ms, shorter than its wait of $wait ms"; }
  wait=$(( wait == 0 ? 1000 : wait * 2 )); [ "$wait" -gt 30000 ] && wait=30000
done
[ "$short" = 0 ] && pass "each gap is at least its wait" || fail "$short gaps shorter than their waits"
# The desktop's own colours only: the check window may stand over the covers.
"$XPROBE" watch-desktop-exact 0 100 "$TMP/.end" >"$TMP/end.samples"
seen=$(awk '$1 == "worst" { print $2 }' "$TMP/end.samples")
[ "$seen" = 0 ] && pass "the screen stays covered" || fail "${seen:-no count of} desktop pixels after the guessing"

kill -TERM "$RUN"
wait_exit "$RUN" 10
[ "$STATUS" = 0 ] && pass "SIGTERM ends the run" || fail "after SIGTERM: $STATUS"
finish

# Kills the writer (SIGKILL) at random moments during thousands of settings and
# password-file writes; after each kill both files must read back whole: either as
# before the interrupted write or as after it, never empty or unreadable.
DRIVER=$1
ROUNDS=${BF_KILL_ROUNDS:-300}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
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
[ "$bad" = 0 ] && echo "all checks passed" || exit 1

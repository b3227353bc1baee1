# Without an X display the program says which display it could not open and ends
# with status 1, rather than aborting inside Qt.
BIN=$(readlink -f "$1")
FAILS=0
check() {  # check WHAT EXPECTED_TEXT -- ENV...
  local what=$1 text=$2; shift 3
  local out status
  out=$(env "$@" "$BIN" /s 2>&1); status=$?
  if [ "$status" = 1 ] && grep -qF "$text" <<<"$out"; then echo "ok: $what"
  else echo "FAIL: $what: status $status, said: $out"; FAILS=$((FAILS + 1)); fi
}
check "a display that does not answer" "brightfolio: cannot open display :59" -- DISPLAY=:59 QT_QPA_PLATFORM=
check "no display at all" "brightfolio: cannot open display (DISPLAY is not set)" -- -u DISPLAY QT_QPA_PLATFORM=
[ "$FAILS" = 0 ] && echo "all checks passed" || exit 1

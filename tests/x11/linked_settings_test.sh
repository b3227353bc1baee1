# Settings files kept elsewhere (a dotfiles folder) and linked into the settings folder:
# the settings dialog's OK and a running saver's record of the daily wallpaper's day
# write through the links. Both stay links, their targets get the change and keep
# their mode (600).
source "$(dirname "$0")/lib.sh"
own_display

convert -size 320x200 xc:'#ff8000' BMP3:"$TMP/images/A.BMP"
DOT=$TMP/dotfiles
mkdir -p "$DOT"
write_ini "1" "DelayOption=8"
mv "$CONF/tovan.INI" "$DOT/tovan.INI"
write_password_record "$DOT" 0
chmod 600 "$DOT/tovan.INI" "$DOT/tovan.dat"
ln -s "$DOT/tovan.INI" "$CONF/tovan.INI"
ln -s "$DOT/tovan.dat" "$CONF/tovan.dat"

# Both names in the settings folder still links to their targets, which are plain
# files of mode 600.
links_hold() {  # links_hold WHEN
  local f
  for f in tovan.INI tovan.dat; do
    if [ -L "$CONF/$f" ] && [ "$(readlink "$CONF/$f")" = "$DOT/$f" ]; then
      pass "$1: $f is still the link"
    else
      fail "$1: $f is no longer the link ($(stat -c '%F, mode %a' "$CONF/$f"))"
    fi
    [ -f "$DOT/$f" ] && [ ! -L "$DOT/$f" ] && [ "$(stat -c %a "$DOT/$f")" = 600 ] \
      && pass "$1: its target keeps mode 600" || fail "$1: target $f: $(stat -c '%F, mode %a' "$DOT/$f")"
  done
}
value_in_target() { awk -F= -v k="$1" '$1 == k { sub(/^[^=]*=/, ""); print; exit }' "$DOT/tovan.INI"; }


ini_inode=$(stat -c %i "$DOT/tovan.INI")
"$BIN" /c & P=$!; PIDS+=("$P")
if wait_drawn "Settings" 10; then
  click_box 5415 465   # "All"
  click_centre "Settings" 7440 480 1095 375   # OK
  wait_exit $P 5
  [ "$STATUS" = 0 ] && pass "OK ends the settings dialog" || fail "after OK: $STATUS"
else
  fail "no settings dialog"
fi
links_hold "after OK"
[ "$(value_in_target Se005)" = "-1" ] && pass "the target holds what OK wrote (Se005=-1)" \
  || fail "Se005 in the target is '$(value_in_target Se005)'"
[ "$(stat -c %i "$DOT/tovan.INI")" != "$ini_inode" ] && pass "the target was replaced in its own folder" \
  || fail "the target was not replaced"

# A saver run that records the daily wallpaper's day.
printf 'WPCreateType= 1\nWPStyle= 0\n' >>"$DOT/tovan.INI"
"$BIN" /s & SAVER=$!; PIDS+=("$SAVER")
wait_window 10 || fail "no saver window"
wait_until '[ "$(value_in_target WPCreateDate)" = "$(date +%m-%d-%Y)" ]' 10 \
  && pass "the run recorded the day in the target" || fail "WPCreateDate in the target: '$(value_in_target WPCreateDate)'"
kill -TERM "$SAVER"
wait_exit "$SAVER" 5
[ "$STATUS" = 0 ] || fail "the saver ended with $STATUS"
links_hold "after the saver run"
ls -l "$CONF" "$DOT" | sed 's/^/  /'
finish

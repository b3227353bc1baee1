# The Debian package as a user meets it, on this machine (the CI's, as root): built
# by scripts/package.sh, lintian without an error, installed with apt-get, the program
# answering from /usr/bin with the version, the desktop entry and the man page in
# place, tovan1.exe only in the private folder, the login password's helper beside the
# guard and its PAM service /etc/pam.d/brightfolio a conffile; then removed with
# apt-get (the conffile stays, as Debian keeps an administrator's files) and purged,
# after which nothing of it is left.
#   bash tests/package/package_test.sh [BUILD_DIR]   (a configured build to package;
#                                                     default: a release build of its own)
set -u
cd "$(dirname "$0")/../.."
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
finish() {
  if [ "$FAILS" -gt 0 ]; then echo "$FAILS check(s) failed"; exit 1; fi
  echo "all checks passed"; exit 0
}
SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' brightfolio 2>/dev/null | grep -q 'ok installed'; then
  echo "brightfolio is installed on this machine already: skipped"; exit 77
fi

deb=$(BUILD_DIR=${1:-} bash scripts/package.sh | tail -n 1)
[ -f "$deb" ] && pass "scripts/package.sh made $deb" || { fail "no package: '$deb'"; finish; }
version=$(dpkg-deb -f "$deb" Version)
echo "--- dpkg-deb -I"; dpkg-deb -I "$deb" | sed -n '/Package:/,$p'

echo "--- lintian"
lintian --pedantic --display-info "$deb" 2>&1 | grep -v "running with root privileges"
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 && pass "lintian: no error or warning" \
  || fail "lintian reports errors or warnings"

$SUDO apt-get install -y "./$deb" >"/tmp/brightfolio-apt-install.log" 2>&1 \
  && pass "apt-get install ./$deb" || { fail "apt-get install: $(tail -n 5 /tmp/brightfolio-apt-install.log)"; finish; }
echo "--- dpkg -L brightfolio"
LISTED=$(dpkg -L brightfolio); echo "$LISTED"

[ "$(command -v brightfolio)" = /usr/bin/brightfolio ] && pass "brightfolio is /usr/bin/brightfolio" \
  || fail "brightfolio on the PATH: '$(command -v brightfolio)'"
out=$(env -u DISPLAY brightfolio --version); status=$?
[ "$status" = 0 ] && [ "$out" = "brightfolio $version" ] && pass "brightfolio --version: '$out'" \
  || fail "brightfolio --version: status $status, '$out' (the package is $version)"
out=$(env -u DISPLAY brightfolio --help); status=$?
[ "$status" = 0 ] && grep -q '^Usage: brightfolio' <<<"$out" && pass "brightfolio --help prints the usage" \
  || fail "brightfolio --help: status $status, '$(head -c 200 <<<"$out")'"
D=/usr/share/applications/brightfolio.desktop
[ -f "$D" ] && [ -z "$(desktop-file-validate "$D" 2>&1)" ] && grep -qxF "Exec=brightfolio /c" "$D" \
  && pass "the desktop entry $D" || fail "the desktop entry: $(desktop-file-validate "$D" 2>&1)"
# (man -l: a page shown by its name would stay in man-db's cache of formatted pages.)
[ "$(man -w brightfolio 2>/dev/null)" = /usr/share/man/man1/brightfolio.1.gz ] \
  && MANPAGER=cat MANWIDTH=80 man -l "$(man -w brightfolio)" 2>/dev/null | grep -q "Brightfolio $version" \
  && pass "man brightfolio: /usr/share/man/man1/brightfolio.1.gz, Brightfolio $version" \
  || fail "man brightfolio: '$(man -w brightfolio 2>&1)'"
L=/usr/lib/brightfolio/tovan1.exe
[ -L "$L" ] && [ "$(readlink -f "$L")" = /usr/bin/brightfolio ] && [ ! -e /usr/bin/tovan1.exe ] \
  && pass "tovan1.exe is $L, a link to /usr/bin/brightfolio, and none is in /usr/bin" \
  || fail "tovan1.exe: $(ls -l "$L" /usr/bin/tovan1.exe 2>&1 | tr '\n' ' ')"
[ -x /usr/lib/brightfolio/brightfolio-guard ] && pass "the guard is in /usr/lib/brightfolio" \
  || fail "no /usr/lib/brightfolio/brightfolio-guard"

[ -x /usr/lib/brightfolio/brightfolio-pam-helper ] && grep -qxF /usr/lib/brightfolio/brightfolio-pam-helper <<<"$LISTED" \
  && pass "the login password's helper is in /usr/lib/brightfolio" || fail "no /usr/lib/brightfolio/brightfolio-pam-helper"
PAMD=/etc/pam.d/brightfolio
grep -qxF "$PAMD" <<<"$LISTED" && grep -qx "@include common-auth" "$PAMD" \
  && pass "dpkg -L lists $PAMD, which includes common-auth" || fail "the PAM service: $(ls -l "$PAMD" 2>&1)"
dpkg-query -W -f='${Conffiles}\n' brightfolio | grep -q "^ $PAMD " && pass "$PAMD is a conffile" \
  || fail "$PAMD is no conffile: '$(dpkg-query -W -f='${Conffiles}' brightfolio)'"
grep -q "libpam0g" <<<"$(dpkg-query -W -f='${Depends}' brightfolio)" && pass "it depends on libpam0g" \
  || fail "no dependency on libpam0g: $(dpkg-query -W -f='${Depends}' brightfolio)"

T=/usr/share/applications/screensavers/brightfolio.desktop
H=/usr/libexec/xscreensaver/brightfolio
grep -qxF "$T" <<<"$LISTED" && grep -qxF "$H" <<<"$LISTED" && [ "$(readlink -f "$H")" = /usr/bin/brightfolio ] \
  && grep -qxF "Exec=$H --root" "$T" && pass "MATE's theme $T runs $H, a link to /usr/bin/brightfolio" \
  || fail "MATE theme: $(ls -l "$T" "$H" 2>&1 | tr '\n' ' ')"

$SUDO apt-get remove -y brightfolio >"/tmp/brightfolio-apt-remove.log" 2>&1 \
  && pass "apt-get remove brightfolio" || fail "apt-get remove: $(tail -n 5 /tmp/brightfolio-apt-remove.log)"
# Removed, the conffile stays; purged, it goes with dpkg's last record of the package.
[ -f "$PAMD" ] && [ "$(dpkg-query -W -f='${Status}' brightfolio 2>/dev/null)" = "deinstall ok config-files" ] \
  && pass "after remove only its conffile $PAMD stays" \
  || fail "after remove: $(dpkg-query -W -f='${Status}' brightfolio 2>&1), $(ls -l "$PAMD" 2>&1)"
$SUDO apt-get purge -y brightfolio >"/tmp/brightfolio-apt-purge.log" 2>&1 \
  && pass "apt-get purge brightfolio" || fail "apt-get purge: $(tail -n 5 /tmp/brightfolio-apt-purge.log)"
[ ! -e "$PAMD" ] && pass "purge removes $PAMD" || fail "$PAMD is left after purge"
state=$(dpkg-query -W -f='${Status}' brightfolio 2>/dev/null)
[ -z "$state" ] || [ "$state" = "unknown ok not-installed" ] && pass "dpkg knows it no more ('$state')" \
  || fail "dpkg still has it: '$state'"
# Every path the package listed is gone, but the folders other packages share.
left=""
while read -r f; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  [ -d "$f" ] && [ -n "$(ls -A "$f")" ] && continue
  left="$left $f"
done <<<"$LISTED"
[ -z "$left" ] && pass "none of the $(wc -l <<<"$LISTED") paths it listed is left" || fail "left behind:$left"
# Wherever a package can put files (dpkg's own records included).
ROOTS=(/usr /etc /var /opt /srv)
echo "--- find ${ROOTS[*]} -name '*brightfolio*' -o -name tovan1.exe"
found=$(find "${ROOTS[@]}" \( -name '*brightfolio*' -o -name 'tovan1.exe' \) -print 2>/dev/null)
echo "${found:-(nothing)}"
[ -z "$found" ] && pass "nothing of it is left on the system" || fail "left on the system: $found"
finish

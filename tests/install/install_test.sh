# cmake --install into a temporary prefix puts every file where a desktop looks for
# it: the program, its tovan1.exe link in the program's private folder (none on the
# PATH), the settings entry (valid for the desktop menus), the icon, XScreenSaver's
# settings file, the man page (rendered without warnings, with the program's version),
# the sample pictures, one of each format, and the copyright and changelog; the
# install manifest lists every one of them.
#   bash install_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1
SRC=$2
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
for tool in desktop-file-validate man groff; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
P=$TMP/prefix

if cmake --install "$BUILD" --prefix "$P" >"$TMP/install.log" 2>&1; then
  pass "cmake --install --prefix $P"
else
  fail "cmake --install: $(tail -n 5 "$TMP/install.log")"
fi
# What is installed, links included, against what the manifest says (removing by it
# leaves nothing behind).
installed=$(cd "$P" && find . \( -type f -o -type l \) | sed "s|^\.|$P|" | sort)
listed=$(sort "$BUILD/install_manifest.txt")
[ "$installed" = "$listed" ] && pass "the install manifest lists all $(wc -l <<<"$installed") files installed" \
  || fail "installed and listed differ: $(diff <(echo "$installed") <(echo "$listed") | tr '\n' ' ')"

# A staged install (as packagers do) lands under DESTDIR, link included.
DESTDIR=$TMP/stage cmake --install "$BUILD" --prefix /usr >"$TMP/stage.log" 2>&1 \
  && [ -x "$TMP/stage/usr/bin/brightfolio" ] && [ -L "$TMP/stage/usr/lib/brightfolio/tovan1.exe" ] \
  && [ -z "$(find "$TMP/stage" -path "$TMP/stage/usr" -prune -o -path "$TMP/stage/etc/pam.d/brightfolio" \
    -o -print | grep -vx "$TMP/stage" | grep -vx "$TMP/stage/etc" | grep -vx "$TMP/stage/etc/pam.d")" ] \
  && pass "DESTDIR install keeps everything under DESTDIR" \
  || fail "DESTDIR install: $(ls -R "$TMP/stage" 2>&1 | head -n 20)"
# Under /usr the PAM service goes to the system's /etc/pam.d (staged), elsewhere
# under the prefix.
grep -qx "@include common-auth" "$TMP/stage/etc/pam.d/brightfolio" 2>/dev/null \
  && pass "the PAM service is staged as /etc/pam.d/brightfolio" || fail "no staged /etc/pam.d/brightfolio"
[ -f "$P/etc/pam.d/brightfolio" ] && pass "the PAM service under the prefix" || fail "missing etc/pam.d/brightfolio"

for f in bin/brightfolio lib/brightfolio/brightfolio-guard lib/brightfolio/brightfolio-pam-helper \
         share/applications/brightfolio.desktop \
         share/icons/hicolor/scalable/apps/brightfolio.svg \
         share/icons/hicolor/48x48/apps/brightfolio.png \
         share/icons/hicolor/256x256/apps/brightfolio.png \
         share/xscreensaver/config/brightfolio.xml \
         share/man/man1/brightfolio.1.gz \
         share/doc/brightfolio/copyright \
         share/doc/brightfolio/changelog.gz; do
  [ -f "$P/$f" ] && pass "$f" || fail "missing $f"
done
[ -x "$P/bin/brightfolio" ] && pass "brightfolio is executable" || fail "brightfolio is not executable"
L=$P/lib/brightfolio/tovan1.exe
[ -L "$L" ] && [ "$(readlink -f "$L")" = "$(readlink -f "$P/bin/brightfolio")" ] \
  && [[ $(readlink "$L") != /* ]] \
  && pass "tovan1.exe links to the program from its private folder ($(readlink "$L"))" \
  || fail "tovan1.exe: $(ls -l "$L" 2>&1)"
[ -z "$(find "$P/bin" -name tovan1.exe)" ] && pass "nothing named tovan1.exe on the PATH" \
  || fail "a tovan1.exe in $P/bin"
version=$("$P/bin/brightfolio" --version 2>&1); status=$?
[ "$status" = 0 ] && [ "$version" = "brightfolio $(sed -n 's/^brightfolio (\(.*\)).*/\1/p' \
  <(gzip -dc "$P/share/doc/brightfolio/changelog.gz"))" ] \
  && pass "the installed program says '$version', as the changelog does" \
  || fail "--version: status $status, '$version'"

# The installed program runs (no display here: the clear message and status 1).
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$P/bin/brightfolio" /s 2>&1); status=$?
[ "$status" = 1 ] && grep -q "cannot open display" <<<"$out" \
  && pass "the installed program starts: '$out'" || fail "installed program: status $status, '$out'"

# The settings entry.
D=$P/share/applications/brightfolio.desktop
v=$(desktop-file-validate "$D" 2>&1)
[ -z "$v" ] && pass "desktop-file-validate: no complaint" || fail "desktop-file-validate: $v"
for line in "Name=Brightfolio SS" "Comment=SCRNSAVE :Brightfolio SS" "Exec=brightfolio /c" \
            "Icon=brightfolio" "Type=Application"; do
  grep -qxF "$line" "$D" && pass "desktop entry: $line" || fail "desktop entry lacks '$line'"
done
grep -q "<svg" "$P/share/icons/hicolor/scalable/apps/brightfolio.svg" \
  && pass "the icon is an SVG image" || fail "the icon is not an SVG image"
for size in 48 256; do
  got=$(identify -format '%m %wx%h' "$P/share/icons/hicolor/${size}x${size}/apps/brightfolio.png" 2>&1)
  [ "$got" = "PNG ${size}x${size}" ] && pass "the ${size}x${size} icon" || fail "the ${size}x${size} icon: $got"
done

# XScreenSaver's settings file runs the program in its window.
grep -q '<command arg="--root"/>' "$P/share/xscreensaver/config/brightfolio.xml" \
  && grep -q '<screensaver name="brightfolio"' "$P/share/xscreensaver/config/brightfolio.xml" \
  && pass "XScreenSaver settings file names brightfolio --root" \
  || fail "XScreenSaver settings file does not start brightfolio --root"

# MATE's screen saver lists the theme and runs the program through its link in the
# saver folder it trusts, in its own window (--root).
T=$P/share/applications/screensavers/brightfolio.desktop
H=$P/libexec/xscreensaver/brightfolio
[ -L "$H" ] && [ "$(readlink -f "$H")" = "$(readlink -f "$P/bin/brightfolio")" ] && [[ $(readlink "$H") != /* ]] \
  && pass "the saver folder's link $(readlink "$H")" || fail "saver folder link: $(ls -l "$H" 2>&1)"
for line in "Exec=$H --root" "TryExec=$H" "Categories=Screensaver;" "OnlyShowIn=MATE;" "Name=Brightfolio"; do
  grep -qxF "$line" "$T" && pass "MATE theme: $line" || fail "MATE theme lacks '$line'"
done
# (Screensaver is no menu category: the validator only hints so, as for Debian's hacks.)
v=$(desktop-file-validate "$T" 2>&1 | grep -v 'hint:')
[ -z "$v" ] && pass "MATE theme: desktop-file-validate finds no error" || fail "MATE theme: $v"
"$H" --version >/dev/null 2>&1 && pass "the link runs the program" || fail "$H --version failed"

# The man page renders, without warnings, with every section a user looks for.
M=$P/share/man/man1/brightfolio.1.gz
page=$(MANPAGER=cat MANWIDTH=80 man -l "$M" 2>"$TMP/man.err")
# (A machine without the user's locale makes man say so; that is not the page's fault.)
said=$(grep -vi "locale" "$TMP/man.err")
[ -n "$page" ] && [ -z "$said" ] && pass "man -l renders the page ($(wc -l <<<"$page") lines)" \
  || fail "man -l: $(head -c 300 <<<"$said")"
w=$(gzip -dc "$M" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$w" ] && pass "groff: no warnings" || fail "groff warnings: $w"
for want in NAME SYNOPSIS OPTIONS FILES "EXIT STATUS" HOSTS /s /c --root --window-id --help \
            --version "Brightfolio ${version#brightfolio }" lib/brightfolio/tovan1.exe \
            XSCREENSAVER_WINDOW tovan.INI tovan.dat xss-lock xautolock "programs:"; do
  grep -qF -- "$want" <<<"$page" && pass "man page: $want" || fail "man page lacks '$want'"
done
# The folders it names are the installed ones, under the prefix the install landed in
# (a staged install's under its prefix, not DESTDIR), a long one broken at its slashes;
# and the formats it reads.
for want in "$P/share/brightfolio/samples/" "$P/lib/brightfolio/brightfolio-guard" \
            "$P/share/xscreensaver/config/brightfolio.xml"; do
  grep -qF -- "$want" <<<"$(tr -d ' \n' <<<"$page")" && pass "man page: $want" || fail "man page lacks '$want'"
done
grep -qF "PNG and WebP" <<<"$(tr -s ' \n' ' ' <<<"$page")" && pass "man page: PNG and WebP" \
  || fail "man page lacks 'PNG and WebP'"
grep -q PREFIX <<<"$page" && fail "the man page still says PREFIX" || pass "the man page names no PREFIX"
staged=$(MANPAGER=cat MANWIDTH=80 man -l "$TMP/stage/usr/share/man/man1/brightfolio.1.gz" 2>/dev/null)
grep -qF /usr/share/brightfolio/samples/ <<<"$staged" && ! grep -qF "$TMP" <<<"$staged" \
  && pass "the staged man page names /usr/share/brightfolio/samples/" || fail "the staged man page: $(grep -n samples/ <<<"$staged")"
[ "$(gzip -dc "$TMP/stage/usr/share/man/man1/brightfolio.1.gz" | cksum)" != "$(gzip -dc "$M" | cksum)" ] \
  && cmp -s "$TMP/stage/usr/share/man/man1/brightfolio.1.gz" \
    <(DESTDIR=$TMP/again cmake --install "$BUILD" --prefix /usr >/dev/null 2>&1 && cat "$TMP/again/usr/share/man/man1/brightfolio.1.gz") \
  && pass "the compressed man page is the same bytes at each install" || fail "the man page differs between two installs"
grep -qF "PNG and WebP" "$P/share/xscreensaver/config/brightfolio.xml" \
  && pass "XScreenSaver's description names PNG and WebP" || fail "XScreenSaver's description lacks PNG and WebP"

# One sample of each format, screen-sized, each kept small.
S=$P/share/brightfolio/samples
for ext in bmp jpg gif tif; do
  f=$(ls "$S"/*."$ext" 2>/dev/null | head -n 1)
  if [ -z "$f" ]; then fail "no .$ext sample in $S"; continue; fi
  size=$(stat -c %s "$f")
  [ "$size" -le 1200000 ] && pass "sample $(basename "$f"): $size bytes" || fail "sample $f is $size bytes"
done
[ "$(ls "$S" | wc -l)" = "$(ls "$SRC"/samples/*.{bmp,jpg,gif,tif} 2>/dev/null | wc -l)" ] \
  && pass "every sample installed" || fail "samples installed: $(ls "$S" | tr '\n' ' ')"

if [ "$FAILS" -gt 0 ]; then echo "$FAILS check(s) failed"; exit 1; fi
echo "all checks passed"

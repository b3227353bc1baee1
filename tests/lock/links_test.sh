# The guard links nothing that parses pictures or sound: no SDL, no image library
# among the shared libraries it needs, and none of the program's decoding, effect,
# catalogue, sound or slideshow-window code in it. Each forbidden part is first found
# in the full program the same way, so that a name this check spells wrong fails it.
#   bash links_test.sh GUARD PROGRAM
set -u
GUARD=$1
PROGRAM=$2
FAILS=0
needed=$(readelf -d "$GUARD" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "needed: $(echo $needed)"
for lib in $needed; do
  case $lib in
    *SDL*|*mixer*|*fluidsynth*|*jpeg*|*tiff*|*webp*|*gif*|*png*|*sndfile*|*ogg*|*Concurrent*)
      echo "FAIL: the guard needs $lib"; FAILS=$((FAILS + 1)) ;;
  esac
done
defined() { nm -C "$1" | awk '$2 ~ /^[TtWw]$/'; }
symbols=$(defined "$GUARD")
program_symbols=$(defined "$PROGRAM")
for part in 'bf::qt::QtImaging::' 'bf::qt::QtImage::' 'bf::qt::SdlSound::' 'bf::qt::SaverWidget::' \
            'bf::Effects::' 'bf::Catalogue::' 'bf::BackgroundSound::' 'bf::Sequencer::' \
            'bf::ImageLoader::' 'bf::DailyWallpaper::' 'bf::qt::QtWallpaper::'; do
  grep -qF "$part" <<<"$program_symbols" ||
    { echo "FAIL: no $part in $PROGRAM either: this check would not see it"; FAILS=$((FAILS + 1)); }
  n=$(grep -cF "$part" <<<"$symbols")
  [ "$n" = 0 ] || { echo "FAIL: $n symbols of $part in the guard"; FAILS=$((FAILS + 1)); }
done
# The guard's own parts are found the same way.
for part in 'bf::Guard::' 'bf::PasswordCheck::' 'bf::qt::X11LockScreen::'; do
  grep -qF "$part" <<<"$symbols" || { echo "FAIL: no $part in the guard: the symbol check sees nothing"; FAILS=$((FAILS + 1)); }
done
[ "$FAILS" = 0 ] && echo "the guard links no decoder, effect, sound or slideshow window" || exit 1

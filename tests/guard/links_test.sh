# The guard links nothing that parses pictures or sound: no SDL, no image library
# among the shared libraries it needs, and none of the program's decoding, effect,
# catalogue or sound code in it.
#   bash links_test.sh GUARD
set -u
GUARD=$1
FAILS=0
needed=$(readelf -d "$GUARD" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "needed: $(echo $needed)"
for lib in $needed; do
  case $lib in
    *SDL*|*mixer*|*fluidsynth*|*jpeg*|*tiff*|*webp*|*gif*|*png*|*sndfile*|*ogg*|*Concurrent*)
      echo "FAIL: the guard needs $lib"; FAILS=$((FAILS + 1)) ;;
  esac
done
# The slideshow's parts, by their classes.
symbols=$(nm -C "$GUARD" | awk '$2 ~ /^[TtWw]$/')
for part in 'bf::qt::QtImaging' 'bf::qt::SdlSound' 'bf::Effects::' 'bf::Catalogue::' 'bf::BackgroundSound::' \
            'bf::Sequencer::' 'bf::ImageLoader::' 'bf::DailyWallpaper::' 'bf::qt::QtWallpaper'; do
  n=$(grep -cF "$part" <<<"$symbols")
  [ "$n" = 0 ] || { echo "FAIL: $n symbols of $part in the guard"; FAILS=$((FAILS + 1)); }
done
# So that the check above can fail: the guard's own parts are found the same way.
for part in 'bf::Guard::' 'bf::PasswordCheck::' 'bf::qt::X11LockScreen::'; do
  grep -qF "$part" <<<"$symbols" || { echo "FAIL: no $part in the guard: the symbol check sees nothing"; FAILS=$((FAILS + 1)); }
done
[ "$FAILS" = 0 ] && echo "the guard links no decoder, effect or sound" || exit 1

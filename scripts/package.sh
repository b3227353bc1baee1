#!/usr/bin/env bash
# Builds the Debian package, brightfolio_<version>_amd64.deb in the top folder, with
# CPack's DEB generator from the install rules: everything under /usr, the library
# dependencies computed from the programs by dpkg-shlibdeps, the soundfont and the
# TIFF reader named, the wallpaper helpers and the hosts suggested (CMakeLists.txt).
# Install it with: sudo apt-get install ./brightfolio_<version>_amd64.deb
#   BUILD_DIR  the build folder (default build-package, a release build of the program
#              alone); one already configured is used as it is, tests and all (the CI
#              packages its test build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-package}
# The changelog's date: the last commit's, so that the same sources make the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  # Debian's build flags, hardening included, as the distribution's own packages have.
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLIO_TESTS=OFF -DBRIGHTFOLIO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
fi
cmake --build "$BUILD" -j"$(nproc)"
rm -f "$BUILD"/brightfolio_*.deb
(cd "$BUILD" && cpack -G DEB >cpack.log) || { cat "$BUILD/cpack.log"; exit 1; }
deb=$(ls "$BUILD"/brightfolio_*_amd64.deb)
cp "$deb" .
echo "$(basename "$deb")"

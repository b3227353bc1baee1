#include "settings/wallpaper.h"

#include <algorithm>

namespace bf {

namespace {

constexpr const char* kDesktop = "Desktop";

}  // namespace

// A 30-bit display with a 32-bit bitmap gives 32; zero or less gives 1.
int32_t WallpaperDepth(int32_t displayBpp, int32_t bitmapBpp) {
  const int32_t depth = std::min(displayBpp, bitmapBpp);
  for (int32_t bmp : {1, 4, 8, 16, 24, 32})
    if (depth <= bmp) return bmp;
  return 32;
}

WallpaperRegistration::WallpaperRegistration(Profile& profile, Messages& messages,
                                             Wallpaper& wallpaper, SettingsStore& store)
    : profile_(profile), messages_(messages), wallpaper_(wallpaper), store_(store),
      s_(store.settings()) {}

std::string WallpaperRegistration::WallpaperPath() const { return s_.SettingsDir + kWallpaperFile; }

void WallpaperRegistration::WriteWallpaperKeys() {
  // One report spans both writes, so the same error code from both files shows one message.
  WriteReport report(messages_);
  WriteDesktopKeys(report);
  store_.Save({&Settings::WPStyle}, report);
}

void WallpaperRegistration::WriteDesktopKeys(WriteReport& report) {
  // Enlarging writes "0" just as centring does; only the stored WPStyle tells them apart.
  const std::string tile = s_.WPStyle == PlacementTile ? "1" : "0";
  // Names in the settings folder are found without regard to case, as the store finds
  // tovan.INI: a win.ini the user wrote as WIN.INI is the same file.
  const WriteResult written = profile_.WriteEntries(
      {{kDesktop, "WallpaperStyle", tile}, {kDesktop, "TileWallpaper", tile}},
      store_.FileInSettings(kSystemIni));
  if (!written) report.Failed(kProfileWriteError, written.error);
}

void WallpaperRegistration::SetDesktopWallpaper(const std::string& file) {
  // The desktop's own wallpaper is kept beside the program's, so that clearing gives
  // it back (also from another run than the one that replaced it).
  wallpaper_.KeepDesktopIn(s_.SettingsDir);
  if (file.empty()) return wallpaper_.Clear();
  const auto tile = profile_.Read(kDesktop, "TileWallpaper", store_.FileInSettings(kSystemIni));
  wallpaper_.Set(file, tile && *tile == "1");
}

}  // namespace bf

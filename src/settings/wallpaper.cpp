#include "settings/wallpaper.h"

#include <algorithm>

namespace bf {

namespace {

constexpr const char* kSystemIni = "win.ini";
constexpr const char* kDesktop = "Desktop";
constexpr const char* kWriteError = "Error while writing profile string";

}  // namespace

int32_t WallpaperDepth(int32_t displayBpp, int32_t bitmapBpp) {
  const int32_t depth = std::min(displayBpp, bitmapBpp);
  for (int32_t bmp : {1, 4, 8, 16, 24, 32})
    if (depth <= bmp) return bmp;
  return 32;
}

WallpaperRegistration::WallpaperRegistration(Profile& profile, Files& files, Messages& messages,
                                             Wallpaper& wallpaper, const Settings& settings)
    : profile_(profile), files_(files), messages_(messages), wallpaper_(wallpaper), s_(settings) {}

std::string WallpaperRegistration::WallpaperPath() const { return s_.SettingsDir + kWallpaperFile; }

// Names in the settings folder are found without regard to case, as the store finds
// tovan.INI: a win.ini the user wrote as WIN.INI is the same file.
std::string WallpaperRegistration::FileInSettings(const char* name) const {
  return files_.Resolve(s_.SettingsDir + name);
}

void WallpaperRegistration::Write(const std::string& section, const std::string& key,
                                  const std::string& value, const std::string& file) {
  if (!profile_.Write(section, key, value, file)) messages_.Show(kWriteError);
}

void WallpaperRegistration::WriteWallpaperKeys() {
  const std::string tile = s_.WPStyle == PlacementTile ? "1" : "0";
  const std::string system = FileInSettings(kSystemIni);
  Write(kDesktop, "WallpaperStyle", tile, system);
  Write(kDesktop, "TileWallpaper", tile, system);
  Write("tovan", "WPStyle", SettingsStore::NumberText(s_.WPStyle), FileInSettings("tovan.INI"));
}

void WallpaperRegistration::SetDesktopWallpaper(const std::string& file) {
  if (file.empty()) return wallpaper_.Clear();
  const auto tile = profile_.Read(kDesktop, "TileWallpaper", FileInSettings(kSystemIni));
  wallpaper_.Set(file, tile && *tile == "1");
}

}  // namespace bf

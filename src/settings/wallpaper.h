// Wallpaper registration: what happens around the wallpaper bitmap once it is written.
// The placement WPStyle becomes the system's two keys (win.ini [Desktop] in the
// settings folder, where the desktop stand-in reads them) and is stored itself; the
// bitmap goes to the desktop centred or tiled as those keys say; an empty name takes
// the wallpaper away. The daily creation's date and switch are the settings store's
// own rows (WPCreateDate, WPCreateType).
//
// Every write follows the store's rule: a failure is reported and the next write still
// runs; the two system keys are one write. What the desktop makes of the request is
// never examined.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "settings/file_names.h"
#include "settings/settings.h"

namespace bf {

// The placements, as WPStyle stores them and the wallpaper dialog lists them.
inline constexpr int16_t PlacementCentre = 0;
inline constexpr int16_t PlacementTile = 1;
inline constexpr int16_t PlacementEnlarge = 2;

// The depth a wallpaper bitmap is saved at: the smaller of the display's and the
// bitmap's own, raised to the next depth a BMP can hold (a 15-bit display saves 16).
int32_t WallpaperDepth(int32_t displayBpp, int32_t bitmapBpp);

class WallpaperRegistration {
 public:
  WallpaperRegistration(Profile& profile, Messages& messages, Wallpaper& wallpaper,
                        SettingsStore& store);

  // SettingsDir followed by "tovan_w.bmp".
  std::string WallpaperPath() const;
  // WallpaperStyle and TileWallpaper from WPStyle ("1" exactly for tiling), then
  // WPStyle itself into [tovan] as a number.
  void WriteWallpaperKeys();
  // Only win.ini's two keys, for an action that saves WPStyle with other fields.
  void WriteDesktopKeys(WriteReport& report);
  // The desktop shows the file, tiled when win.ini's TileWallpaper is "1"; an empty
  // name removes the wallpaper (the desktop's own comes back where the host kept it
  // in the settings folder). No key is written.
  void SetDesktopWallpaper(const std::string& file);

 private:
  Profile& profile_;
  Messages& messages_;
  Wallpaper& wallpaper_;
  SettingsStore& store_;
  const Settings& s_;
};

}  // namespace bf

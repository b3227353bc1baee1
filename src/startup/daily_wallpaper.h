// The daily wallpaper: once per calendar day, when the user asked for it, a random
// picture of the catalogue is scaled to the screen (shrunk to fit, or enlarged when
// the placement says so), written as tovan_w.bmp in the settings folder at the
// smaller of the display's and the picture's depth, and handed to the desktop; the
// day is recorded only once the bitmap was written, so a failed save is tried again
// at the next call.
//
// The picture is drawn with the program's one generator (the catalogue's), leaving the
// slideshow's position alone, and decoded into an imaging instance of its own,
// released afterwards.
#pragma once
#include <string>

#include "catalogue/catalogue.h"
#include "platform/host.h"
#include "settings/settings.h"
#include "settings/wallpaper.h"
#include "lock/run_state.h"

namespace bf {

class DailyWallpaper {
 public:
  // run: ExitRequested (read and set) and DisplayBitsPerPixel.
  DailyWallpaper(Platform& platform, SettingsStore& store, Catalogue& catalogue, RunState& run);
  DailyWallpaper(const DailyWallpaper&) = delete;
  DailyWallpaper& operator=(const DailyWallpaper&) = delete;

  void RefreshDailyWallpaper();

 private:
  Platform& p_;
  SettingsStore& store_;
  Settings& s_;
  Catalogue& catalogue_;
  RunState& run_;
  WallpaperRegistration registration_;
  bool refreshing_ = false;
};

}  // namespace bf

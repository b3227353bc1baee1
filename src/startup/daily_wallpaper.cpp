#include "startup/daily_wallpaper.h"

namespace bf {

DailyWallpaper::DailyWallpaper(Platform& platform, SettingsStore& store, Catalogue& catalogue,
                               RunState& run)
    : p_(platform), store_(store), s_(store.settings()), catalogue_(catalogue), run_(run),
      registration_(platform.profile, platform.messages, platform.wallpaper, store) {}

void DailyWallpaper::RefreshDailyWallpaper() {
  if (s_.WPCreateType != 1 || refreshing_) return;
  const std::string today = p_.clock.DateText();
  if (s_.WPCreateDate == today) return;
  const std::string name = catalogue_.RandomImageName();
  if (name.empty()) return;
  const std::string path = s_.ImgDir + name;

  // A long decode processes events, among them perhaps the next slideshow tick,
  // which must not start a second refresh inside this one.
  refreshing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  auto image = p_.imaging.Create();
  image->onChange = [this, &image] {
    p_.pump.Yield();
    if (run_.ExitRequested) image->SetAutoRepaint(false);
  };
  const ScreenInfo screen = p_.desktop.Screen();
  // Nothing larger than the screen is needed: a bigger picture is fitted to it.
  image->SetDecodeHint({screen.widthPx, screen.heightPx});
  bool loaded = image->Load(path);
  if (loaded) {
    const Size px = image->PixelSize();
    image->SetDisplaySize({RoundHalfEven(px.w * screen.twipsPerPixelX),
                           RoundHalfEven(px.h * screen.twipsPerPixelY)});
    if (run_.DisplayBitsPerPixel > 8) loaded = image->SetBitsPerPixel(run_.DisplayBitsPerPixel);
  }
  if (!loaded) {
    if (!run_.ExitRequested) {
      p_.messages.Show("Can not display " + path);
      run_.ExitRequested = true;
    }
    return;
  }

  const Size px = image->PixelSize(), screenPx{screen.widthPx, screen.heightPx};
  Size size = px;
  if (px.w > screenPx.w || px.h > screenPx.h)
    size = FitInBox(screenPx, px);
  else if (s_.WPStyle == PlacementEnlarge)
    size = FillScreen(screenPx, px);
  if (size != px) {
    image->SetAutoRepaint(false);
    const bool resized = image->Resize(size.w, size.h);
    image->SetAutoRepaint(true);
    if (!resized) return;
  }

  const int32_t depth = WallpaperDepth(run_.DisplayBitsPerPixel, image->BitsPerPixel());
  const std::string file = registration_.WallpaperPath();
  // Only a bitmap written whole counts: a failed save may leave an older one behind.
  if (!image->SaveBmp(file, depth) || !p_.files.Exists(file)) return;
  registration_.SetDesktopWallpaper(file);
  s_.WPCreateDate = today;
  store_.Save({&Settings::WPCreateDate});
}

}  // namespace bf

// The desktop's wallpaper on a Linux desktop. Each desktop keeps its picture its own
// way: GNOME and its relatives in their settings (gsettings), Plasma through its
// shell, Xfce in its configuration daemon. Anywhere else the X root window's
// background is the wallpaper, and the program paints it itself: a pixmap left behind
// on the server when the program ends, named in the root's _XROOTPMAP_ID and
// ESETROOT_PMAP_ID as xsetroot-style tools do, so that the next such tool frees it and
// transparent terminals find it. No wallpaper is such a pixmap all black, since a
// compositing window manager draws the desktop from the pixmap named there.
//
// Before the program first sets its picture, what the desktop showed (the keys of its
// route, or the root's colour or the picture another program named there) is kept in
// the settings folder, owner-only; clearing gives it back, and with nothing kept it
// leaves no picture.
//
// The desktop is told by XDG_CURRENT_DESKTOP and by which helper is at hand, read
// anew at each request. Helpers are started without a shell, all of one request
// within a few seconds; what they answer is read only for what is kept, never to
// tell whether a request worked.
#pragma once
#include <string>

#include "platform/platform.h"

namespace bf::qt {

enum class WallpaperRoute { Gnome, Cinnamon, Mate, Plasma, Xfce, XRoot };

class QtWallpaper : public Wallpaper {
 public:
  void Set(const std::string& bmpPath, bool tiled) override;
  void Clear() override;
  void KeepDesktopIn(const std::string& folder) override;

  // Which way a request goes now.
  static WallpaperRoute Route();
  // How long one request may keep the program waiting on helpers.
  int timeLimitMs = 4000;

 private:
  std::string keepFolder_;
};

}  // namespace bf::qt

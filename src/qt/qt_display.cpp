#include "qt/qt_display.h"

// Qt before Xlib: Xlib's macros (Status, Bool) break Qt's headers.
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include <X11/Xlib.h>

namespace bf::qt {

bool DisplayAnswers(std::string& which) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    which = "(DISPLAY is not set)";
    return false;
  }
  which = name;
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

int32_t ToDevicePx(double logical, double ratio) {
  return int32_t(std::lround(logical * ratio));
}

ScreenInfo ScreenInfoOf(const QScreen* sc) {
  ScreenInfo s;
  if (!sc) return s;
  const QRect g = sc->geometry();
  const double ratio = sc->devicePixelRatio() > 0 ? sc->devicePixelRatio() : 1.0;
  s.pixelRatio = ratio;
  s.widthPx = ToDevicePx(g.width(), ratio);
  s.heightPx = ToDevicePx(g.height(), ratio);
  const double dpiX = sc->logicalDotsPerInchX(), dpiY = sc->logicalDotsPerInchY();
  s.twipsPerPixelX = (dpiX > 0 ? 1440.0 / std::round(dpiX) : 15) / ratio;
  s.twipsPerPixelY = (dpiY > 0 ? 1440.0 / std::round(dpiY) : 15) / ratio;
  s.bitsPerPixel = sc->depth();
  return s;
}

}  // namespace bf::qt

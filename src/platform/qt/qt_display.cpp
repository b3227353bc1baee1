#include "platform/qt/qt_display.h"

#include <X11/Xlib.h>

#include <cstdlib>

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

}  // namespace bf::qt

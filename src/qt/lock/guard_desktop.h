// The desktop services as the guard has them: the screen, the cursor count (the
// covers' pointer, and Qt's over the password windows), the grab held by the primary
// cover, and the settings folder it was given. Its windows stay above everything
// anyway, and the instance lock is the one the saver took before it became the guard.
#pragma once
#include <string>

#include "platform/platform.h"
#include "qt/lock/qt_cursor.h"
#include "qt/lock/qt_grab.h"
#include "qt/lock/x11_lock_screen.h"

namespace bf::qt {

class GuardDesktop : public Desktop {
 public:
  GuardDesktop(X11LockScreen& screen, GrabHolder& grab, std::string settingsDir)
      : screen_(screen), grab_(grab), dir_(std::move(settingsDir)) {}
  ScreenInfo Screen() override;
  int32_t ShowCursor(bool show) override;
  void SetTopmost(bool on) override;
  bool SetInputGrab(bool on) override;
  // A password window that has the input keeps it: the grab is the same one.
  bool TryInputGrab() override {
    if (grab_.window && grab_.window->isVisible() && grab_.Take(grab_.window)) return true;
    return grab_.TakeBase();
  }
  bool AcquireInstanceLock(const std::string&) override { return true; }
  std::string SettingsFolder() override { return dir_; }
  // The guard shows no pictures.
  std::string SamplePictures() override { return {}; }
  // The saver hands a run to the guard only where its grab holds (not under Wayland).
  bool WaylandSession() override { return false; }
  bool LockSession() override { return false; }

 private:
  X11LockScreen& screen_;
  GrabHolder& grab_;
  std::string dir_;
  CursorCount cursor_;
};

}  // namespace bf::qt

// The desktop services: cursor count, stay-on-top, the X input grab, the kind of
// session and its lock, the instance lock, the settings folder and the sample
// pictures' folder.
#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "qt/lock/qt_cursor.h"
#include "qt/lock/qt_grab.h"

namespace bf::qt {

class QtDesktop : public Desktop {
 public:
  QtDesktop() = default;
  explicit QtDesktop(GrabHolder& grab) : grab_(&grab) {}
  ~QtDesktop() override;
  ScreenInfo Screen() override;
  int Monitors() override;
  int32_t ShowCursor(bool show) override;
  void SetTopmost(bool on) override;
  bool SetInputGrab(bool on) override;
  bool TryInputGrab() override;
  // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland".
  bool WaylandSession() override;
  // "loginctl lock-session", else "xdg-screensaver lock": the first that runs and
  // succeeds (each is given a few seconds).
  bool LockSession() override;
  bool AcquireInstanceLock(const std::string& name) override;
  std::string SettingsFolder() override;
  std::string SamplePictures() override;
  QWidget* window = nullptr;  // the slideshow's window, once it stands
  // The instance lock's file, held open while the process runs; -1 when none.
  int InstanceLockFd() const { return lockFd_; }
  GrabHolder& grab() { return *grab_; }

 private:
  GrabHolder ownGrab_;
  GrabHolder* grab_ = &ownGrab_;
  CursorCount cursor_;
  int lockFd_ = -1;
};

}  // namespace bf::qt

// The desktop services: cursor count, stay-on-top, the X input grab, the instance
// lock and the settings folder.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace bf::qt {

class SaverWidget;

class QtDesktop : public Desktop {
 public:
  ~QtDesktop() override;
  ScreenInfo Screen() override;
  int32_t ShowCursor(bool show) override;
  void SetTopmost(bool on) override;
  bool SetInputGrab(bool on) override;
  bool AcquireInstanceLock(const std::string& programName) override;
  std::string SettingsFolder() override;
  SaverWidget* window = nullptr;

 private:
  int32_t cursorCount_ = 0;
  bool cursorHidden_ = false;
  int lockFd_ = -1;
};

}  // namespace bf::qt

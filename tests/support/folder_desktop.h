// A desktop that is nothing but its settings folder: what the settings code asks of
// one, for the programs that drive the settings store without a screen (the fuzz
// targets, the kill test's writer).
#pragma once
#include <string>
#include <utility>

#include "platform/platform.h"

namespace bf::test {

class FolderDesktop : public Desktop {
 public:
  explicit FolderDesktop(std::string folder) : folder_(std::move(folder)) {}
  ScreenInfo Screen() override { return {}; }
  int32_t ShowCursor(bool) override { return 0; }
  void SetTopmost(bool) override {}
  bool SetInputGrab(bool) override { return true; }
  bool WaylandSession() override { return false; }
  bool LockSession() override { return false; }
  bool AcquireInstanceLock(const std::string&) override { return true; }
  std::string SettingsFolder() override { return folder_; }
  std::string SamplePictures() override { return {}; }

 private:
  std::string folder_;
};

}  // namespace bf::test

// A whole saver process on the virtual host: settings folder, image folder with
// registered pictures, and the dialogs start-up opens recorded instead of shown.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "startup/saver.h"
#include "support/virtual_host.h"

namespace bf::test {

class RecordingDialogs : public DialogHost {
 public:
  void OpenOptions() override {
    ++optionsOpened;
    optionsLoaded = keepOptionsOpen;
  }
  bool OptionsLoaded() override { return optionsLoaded; }
  void CloseOptions() override { optionsLoaded = false; }
  void OpenPasswordCheck() override {
    ++passwordChecks;
    if (onPasswordCheck) onPasswordCheck();
  }
  void ClosePasswordCheck() override {}
  int optionsOpened = 0;
  bool optionsLoaded = false, keepOptionsOpen = false;
  int passwordChecks = 0;
  std::function<void()> onPasswordCheck;
};

// Keys of the [tovan] section enabling exactly the given effects.
std::string EffectKeys(const std::vector<int>& enabled);

struct SaverHarness {
  SaverHarness();
  std::string ImgDir() const { return host.dir.path() + "images/"; }
  // A picture file in the image folder, registered with the virtual imaging.
  FakeImageFile& AddPicture(const std::string& name, int32_t w, int32_t h, uint32_t seed = 1);
  // Writes tovan.INI with the image folder and these further lines of [tovan].
  void Configure(const std::string& tovanLines, const std::string& extraSections = "");
  void Start(const std::string& commandLine = "/s");
  // Runs the event loop until the process would end, or throws NothingToDo at deadlineMs.
  void RunUntilFinished(int64_t deadlineMs = 3'600'000);
  int64_t NowMs() { return host.clock.NowMs(); }

  VirtualHost host;
  RecordingDialogs dialogs;
  std::unique_ptr<Saver> saver;
};

}  // namespace bf::test

// A whole saver process on the virtual host: settings folder, image folder with
// registered pictures, the process-wide run state as the program keeps it, and the
// dialogs start-up opens recorded instead of shown.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lock/password_check.h"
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
  // The right password, as the real check takes it: the run is to end.
  void AcceptPassword() {
    if (!run) return;
    run->EndAllowed = true;
    run->ExitRequested = true;
  }
  int optionsOpened = 0;
  bool optionsLoaded = false, keepOptionsOpen = false;
  int passwordChecks = 0;
  std::function<void()> onPasswordCheck;
  RunState* run = nullptr;  // the run a check would end; the harness attaches it
};

// Keys of the [tovan] section enabling exactly the given effects.
std::string EffectKeys(const std::vector<int>& enabled);

struct SaverHarness {
 private:
  RunState run_;  // first: it outlives the saver and the dialogs that share it

 public:
  SaverHarness();
  std::string ImgDir() const { return host.dir.path() + "images/"; }
  // A picture file in the image folder, registered with the virtual imaging.
  FakeImageFile& AddPicture(const std::string& name, int32_t w, int32_t h, uint32_t seed = 1);
  // Writes tovan.INI with the image folder and these further lines of [tovan].
  void Configure(const std::string& tovanLines, const std::string& extraSections = "");
  // Writes the password record (tovan.dat) into the settings folder.
  void WriteRecord(const std::string& password, int16_t passProt);
  // Creates the saver with the recording dialogs and loads it.
  void Start(const std::string& commandLine = "/s");
  // Creates the saver over other dialogs, without loading it.
  void Create(DialogHost& other, const std::string& commandLine = "/s");
  // The real password check over the saver's run, wired as the program wires it.
  std::unique_ptr<PasswordCheck> MakePasswordCheck();
  // Runs the event loop until the process would end, or throws NothingToDo at deadlineMs.
  void RunUntilFinished(int64_t deadlineMs = 3'600'000);
  int64_t NowMs() { return host.clock.NowMs(); }

  VirtualHost host;
  RecordingDialogs dialogs;
  std::unique_ptr<Saver> saver;
};

}  // namespace bf::test

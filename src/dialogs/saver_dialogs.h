// The windows the saver opens but does not own, wired for a run: the settings dialog
// of configuration mode with the windows it opens (the set-password dialog and the
// about box), and the password check of a protected run.
//
// Configuration mode lives as long as any of these windows: the settings dialog may
// close before a window it opened, which then keeps the program running. The end of
// the program closes them all. The image folder dialog is not part of this build yet:
// its button does nothing.
#pragma once
#include <memory>

#include "dialogs/about_box.h"
#include "dialogs/options.h"
#include "dialogs/password_check.h"
#include "dialogs/set_password.h"
#include "settings/data_file.h"
#include "settings/settings.h"
#include "startup/dialog_host.h"

namespace bf {

class SaverDialogs : public DialogHost {
 public:
  // Call once the saver exists: the dialogs work on its run state, its settings store
  // (with the settings record) and its data file (password record, backup flags).
  void Attach(Platform& platform, RunState& run, SettingsStore& store, DataFile& dataFile) {
    check_ = std::make_unique<PasswordCheck>(platform, run, dataFile.record());
    setPassword_ = std::make_unique<SetPassword>(platform, dataFile);
    about_ = std::make_unique<AboutBox>(platform);
    options_ = std::make_unique<Options>(
        platform, store, dataFile,
        OptionsLinks{.setPassword = [this] { setPassword_->Open(); },
                     .about = [this] { about_->Open(); },
                     .selectFolder = {}});
  }
  void OpenOptions() override {
    if (options_) options_->Open();
  }
  bool OptionsLoaded() override {
    return (options_ && options_->IsOpen()) || (setPassword_ && setPassword_->IsOpen()) ||
           (about_ && about_->IsOpen());
  }
  void CloseOptions() override {
    if (setPassword_) setPassword_->Close();
    if (about_) about_->Close();
    if (options_) options_->Close();
  }
  void OpenPasswordCheck() override {
    if (check_) check_->Open();
  }
  void ClosePasswordCheck() override {
    if (check_) check_->Close();
  }

  // The dialogs, for tests.
  Options* options() const { return options_.get(); }

 private:
  std::unique_ptr<PasswordCheck> check_;
  std::unique_ptr<SetPassword> setPassword_;
  std::unique_ptr<AboutBox> about_;
  std::unique_ptr<Options> options_;
};

}  // namespace bf

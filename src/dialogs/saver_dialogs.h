// The windows the saver opens but does not own, wired for a run: the password check
// of a protected run. The settings dialog is not part of this build yet, so
// configuration mode ends at once.
#pragma once
#include <memory>

#include "dialogs/password_check.h"
#include "startup/dialog_host.h"

namespace bf {

class SaverDialogs : public DialogHost {
 public:
  // Call once the saver exists: the check works on its run state and password record.
  void Attach(Platform& platform, RunState& run, const DataRecord& data) {
    check_ = std::make_unique<PasswordCheck>(platform, run, data);
  }
  void OpenOptions() override {}
  bool OptionsLoaded() override { return false; }
  void CloseOptions() override {}
  void OpenPasswordCheck() override {
    if (check_) check_->Open();
  }
  void ClosePasswordCheck() override {
    if (check_) check_->Close();
  }

 private:
  std::unique_ptr<PasswordCheck> check_;
};

}  // namespace bf

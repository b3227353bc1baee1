// The windows the saver opens but does not own, wired for a run: the settings dialog
// of configuration mode with the windows it opens (the set-password dialog, the about
// box, the image folder dialog and the sound and wallpaper dialogs that one opens),
// and the password check of a protected run.
//
// Configuration mode lives as long as any of these windows: the settings dialog may
// close before a window it opened, which then keeps the program running. The end of
// the program closes them all.
#pragma once
#include <memory>

#include "dialogs/about_box.h"
#include "dialogs/conf_sound.h"
#include "dialogs/options.h"
#include "lock/password_check.h"
#include "dialogs/sel_dir.h"
#include "dialogs/set_password.h"
#include "dialogs/set_wp.h"
#include "settings/data_file.h"
#include "settings/settings.h"
#include "lock/dialog_host.h"

namespace bf {

class SaverDialogs : public DialogHost {
 public:
  // Call once the saver exists: the dialogs work on its run state, its settings store
  // (with the settings record) and its data file (password record, backup flags).
  // login: the login password's check for a protected run that stays in this process.
  void Attach(Platform& platform, RunState& run, SettingsStore& store, DataFile& dataFile,
              LoginCheck* login = nullptr) {
    check_ = std::make_unique<PasswordCheck>(platform, run, dataFile.record(), login);
    setPassword_ = std::make_unique<SetPassword>(platform, dataFile, &store);
    about_ = std::make_unique<AboutBox>(platform);
    options_ = std::make_unique<Options>(
        platform, store, dataFile,
        OptionsLinks{.setPassword = [this] { setPassword_->Open(); },
                     .about = [this] { about_->Open(); },
                     .selectFolder = [this] { selDir_->Open(); }});
    selDir_ = std::make_unique<ImageFolderDialog>(
        platform, store,
        ImageFolderLinks{.selectSound = [this] { sound_->Open(); },
                         .createWallpaper = [this] { wallpaper_->Open(); },
                         .untickDemoImages = [this] { options_->UntickDemoImages(); }});
    sound_ = std::make_unique<SoundDialog>(platform, store, [this] { return selDir_->Selected(); });
    wallpaper_ = std::make_unique<WallpaperDialog>(platform, store,
                                                   [this] { return selDir_->SelectedFile(); });
    wallpaper_->UseRunState(run);  // one exit flag for the process: its message shows once
  }
  void OpenOptions() override {
    if (options_) options_->Open();
  }
  bool OptionsLoaded() override {
    return (options_ && options_->IsOpen()) || (setPassword_ && setPassword_->IsOpen()) ||
           (about_ && about_->IsOpen()) || (selDir_ && selDir_->IsOpen()) ||
           (sound_ && sound_->IsOpen()) || (wallpaper_ && wallpaper_->IsOpen());
  }
  void CloseOptions() override {
    if (setPassword_) setPassword_->Close();
    if (about_) about_->Close();
    if (sound_) sound_->Close();
    if (wallpaper_) wallpaper_->Close();
    if (selDir_) selDir_->Close();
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
  ImageFolderDialog* imageFolder() const { return selDir_.get(); }
  SoundDialog* sound() const { return sound_.get(); }
  WallpaperDialog* wallpaper() const { return wallpaper_.get(); }

 private:
  std::unique_ptr<PasswordCheck> check_;
  std::unique_ptr<SetPassword> setPassword_;
  std::unique_ptr<AboutBox> about_;
  std::unique_ptr<Options> options_;
  std::unique_ptr<ImageFolderDialog> selDir_;
  std::unique_ptr<SoundDialog> sound_;
  std::unique_ptr<WallpaperDialog> wallpaper_;
};

}  // namespace bf

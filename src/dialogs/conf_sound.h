// The sound dialog ConfSound: one sound for all pictures, or one for the picture the
// image folder dialog holds (with its "play continuously" flag), or the chosen sound
// taken away, and the switch that disables sound playing. It works on tovan.INI's
// csound section through the settings store and plays through the background sound.
//
// Play sounds the file even while sound playing is disabled, and a sound it started
// stops whenever the window closes; a sound the device cannot start (no audio device,
// no MIDI synthesiser, a file it cannot read) is said so in a message box. What OK writes takes effect at the saver's next
// run; the all-images sound in memory is only read here. The layout is data in the
// unit; the logic acts on the controls it binds by role when the window is made.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "catalogue/background_sound.h"
#include "platform/dialog_window.h"
#include "dialogs/folder_lists.h"
#include "dialogs/sel_dir.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/timers.h"
#include "settings/settings.h"

namespace bf {

const FormLayout& ConfSoundLayout();

inline constexpr const char* kSoundTypes = "(*.WAV;*.MID)";
inline constexpr const char* kCannotPlaySound = "Can not play Sound file: ";

class SoundDialog {
 public:
  // selected: what the image folder dialog holds when this one opens.
  // platform.forms and platform.browsing must be set.
  SoundDialog(Platform& platform, SettingsStore& store, std::function<SelectedImage()> selected);

  // Loads and shows the dialog, or brings it forward when it is open.
  void Open();
  // Closes it as Cancel would; nothing when closed.
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

  bool ImageSelected() const { return imageSelected_; }
  const std::string& ImageKey() const { return imageKey_; }

  // The realisation, for tests.
  Form* form() const { return window_.get(); }

 private:
  struct Controls {
    explicit Controls(Form& f);
    Control thumbnail, noImageLabel, soundFile, playButton, stopButton;
    Control thisImageOption, allImagesOption, deselectOption, loopBox, soundOffBox;
    Control typeList, folderList, driveList, fileList, okButton, cancelButton;
  };
  void OnEvent(const FormEvent& e);
  bool OpenFolder(const std::string& folder);
  void OnFolderChange();
  void OnDriveChange();
  void OnSoundChosen();
  void OnPlay();
  void OnStop();
  void OnOk();

  // The platform's device, noting whether a sound could not be started: the sound
  // playing itself never looks at the device's answers.
  class TriedDevice : public SoundDevice {
   public:
    explicit TriedDevice(SoundDevice& device) : device_(device) {}
    int SendCommand(const std::string& command, std::string* reply = nullptr) override;
    bool PlayWave(const std::string& file, int flags) override;
    bool failed = false;

   private:
    SoundDevice& device_;
  };

  Platform& p_;
  SettingsStore& store_;
  Settings& s_;
  std::function<SelectedImage()> selected_;
  Timer midiRepeat_;
  TriedDevice device_;
  BackgroundSound sound_;
  DialogWindow<Controls> window_;
  std::unique_ptr<FolderLists> lists_;
  bool imageSelected_ = false;
  std::string imageKey_;
};

}  // namespace bf

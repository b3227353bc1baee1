// The settings dialog Options: what configuration mode shows. It works on the shared
// settings record directly: the transition speed and the image order change it at
// once, everything else is copied into it and written to tovan.INI and tovan.dat only
// by OK and Test (ApplySettings), each as one replacement of each file. Test first
// backs up both settings files, so that a later Cancel can put them back byte for
// byte; the copies go when the window closes, whichever way, once they are back. A
// password file that cannot be written keeps the window open. The layout is data in
// the unit, the effect boxes a table of rows that the layout and the logic share.
//
// An effect box changed from code still runs its click handling, so that "All",
// "None" and a single box cascade exactly as clicks would: every change of a box goes
// through SetBox, which runs the handling when the value changed.
//
// The windows the buttons open are the dialogs' wiring's (OptionsLinks): they may
// outlive this one. The window manager's close is Cancel, question included; the end
// of the program closes it as Cancel would without asking: nothing unconfirmed stays.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_window.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/settings.h"

namespace bf {

const FormLayout& OptionsLayout();

// One member of the effect check box array Check2, inside Frame6.
struct EffectBox {
  const char* caption;
  Rect twips;
  std::vector<int> covers;  // the EffectTable slots it sets
  int16_t single;          // SeOption when it is the only ticked box; 0: none
};
inline constexpr int kEffectBoxes = 20;
inline constexpr int kBoxNone = 0;
inline constexpr int kBoxAll = 17;
const std::array<EffectBox, kEffectBoxes>& EffectBoxes();
// The control name of box i: "Check2(i)".
std::string EffectBoxName(int i);
// The box that covers effect number 1 to 25 ("None" for 1); -1 for any other number.
int EffectBoxFor(int effect);

// The display time as DispTime shows it: blanks, then the digits.
std::string DisplayTimeText(int seconds, int blanks);

struct OptionsLinks {
  std::function<void()> setPassword;   // SetPass
  std::function<void()> about;         // Command4
  std::function<void()> selectFolder;  // Command3
};

class Options {
 public:
  // The settings record is store's, the password record and the backup flags
  // dataFile's. platform.forms must be set.
  Options(Platform& platform, SettingsStore& store, DataFile& dataFile, OptionsLinks links = {});

  // Loads and shows the dialog, or brings it forward when it is open. False when it
  // is not open afterwards: a stored display time out of range ends the program.
  bool Open();
  // Closes it as the program's end does (see above); nothing when closed.
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

  void TickEffectBox(int effect);
  bool ConfirmCancel();
  // Unticks the hidden "Use Demo Images" box as code does, its click handling
  // included: UseDemoImgs becomes False. The image folder dialog calls it when a
  // folder is confirmed, also once this dialog has closed.
  void UntickDemoImages();

  // The realisation, for tests.
  Form* form() const { return window_.get(); }

 private:
  struct Controls {
    explicit Controls(Form& f);
    std::vector<Control> effectBoxes;  // Check2(0) to Check2(19)
    Control enlargeBox, speedBar, alphabeticalOption, randomOption, displayTime, displayTimeBar;
    Control passwordFrame, protectionBox, setPasswordButton, okButton, cancelButton, aboutButton;
    Control folderButton, testButton, demoImagesBox;
  };
  bool Ticked(int box) const;
  // Sets box by code; when it changed, its click handling runs.
  void SetBox(int box, bool ticked);
  void OnEffectBoxClick(int box);
  void OnEvent(const FormEvent& e);
  // How applying the settings ended: Refused (the display time out of range) stores
  // nothing, WriteFailed could not store the password file (reported).
  enum class Applied { Refused, Stored, WriteFailed };
  Applied ApplySettings();
  // After Test or a password change: both files back from their copies, which then go.
  void PutBackupBack();
  void OnOk();
  void OnCancel();
  void OnTest();
  void OnClosing();
  // Closes the window after OK or Cancel has done all there is to do.
  void Finish();

  Platform& p_;
  SettingsStore& store_;
  DataFile& data_;
  Settings& s_;
  OptionsLinks links_;
  DialogWindow<Controls> window_;
  bool finished_ = false;
};

}  // namespace bf

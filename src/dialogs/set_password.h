// The set-password dialog SetPasswd, opened from the settings dialog: the new password
// is typed twice, and the current one first when one exists. A valid entry becomes
// the record's Password and is written to the data file at once; the settings dialog
// can still undo it, because the first change of a dialog session backs up both
// settings files before anything is written. A write that fails changes nothing:
// the password in use stays the stored one and the dialog stays open.
//
// Lengths count characters, not bytes, so a password of accented letters is held to
// the same 3 to 8 as one of plain letters. The typed texts live in the boxes and in
// short-lived copies that are overwritten once used; every box is emptied when the
// window closes, whatever closes it.
//
// Beyond the typed password the dialog offers the login password (a check box under
// the boxes, where nothing else stands). Ticking it and OK (with the current password
// when one is stored) removes the stored password from the data file and sets
// tovan.INI's UseLoginPassword; untick it and OK asks for a new password as without it.
#pragma once
#include <initializer_list>

#include "platform/dialog_window.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/settings.h"

namespace bf {

const FormLayout& SetPasswdLayout();

class SetPassword {
 public:
  // The password record and the settings dialog's backup flags are dataFile's.
  // platform.forms must be set. store: where the choice of the login password is kept
  // (without one the choice is offered but not kept beyond the record).
  SetPassword(Platform& platform, DataFile& dataFile, SettingsStore* store = nullptr);
  ~SetPassword();
  SetPassword(const SetPassword&) = delete;
  SetPassword& operator=(const SetPassword&) = delete;

  // Opens the dialog, or brings it forward when it is open already.
  void Open();
  // Closes it as Cancel would; nothing when closed.
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

 private:
  struct Controls {
    explicit Controls(Form& f);
    Control currentLabel, currentBox, newLabel, newBox, verifyLabel, verifyBox, loginBox, okButton,
        cancelButton;
  };
  // The new-password boxes are for a typed password only.
  void FollowLoginBox() const;
  bool UseLogin(bool on);
  void OnEvent(const FormEvent& e);
  void OnOk();
  // Shows text, empties the boxes given and puts the focus in the first of them.
  void Refuse(const char* text, std::initializer_list<const Control*> boxes);
  // Empties every box.
  void Wipe() const;

  Platform& p_;
  DataFile& data_;
  SettingsStore* store_;
  DialogWindow<Controls> window_;
};

}  // namespace bf

// The password windows of a protected run: the check dialog ChkPass, which ends the
// run only when the typed text is the stored password, and the message window
// PassMsg it shows after a wrong entry. Both layouts are data in the unit; the logic
// acts on the controls it binds by role when each window is made.
//
// Only one window of the process holds the keyboard and pointer grab at a time (the
// stand-in for a system-modal window): the saver while it runs, the check dialog
// while it is open, the message window above it while that is open. Each hand-over
// happens while the giving window is still on screen, so the grab never falls free.
// A window that is refused the grab leaves it with the window below (the check
// with the saver) and tries again once a second; when not even the saver can hold
// it, another program has the keyboard, and the check closes rather than ask for a
// password that program would read; the saver then keeps trying for its grab.
// Each window raises the platform's cursor count by one while it is open.
//
// The typed text lives in the text box and in short-lived copies that are overwritten
// once compared; the box is emptied when the dialog closes.
//
// With the login password chosen, the typed text goes to a LoginCheck, whose answer
// comes later: the window stays, holding the input, and OK does nothing meanwhile.
// Without one the login password cannot be checked and every entry is wrong; the
// stored password (empty then) never counts. After wrong entries, of either kind, the
// next check waits (GuessDelay): OK before then is refused, and a line under the
// entry says how long is left; closing the window while a check is under way counts
// as a wrong entry, so that closing cannot skip the wait.
#pragma once
#include <string>

#include "platform/dialog_window.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/timers.h"
#include "settings/settings.h"
#include "lock/login_check.h"
#include "lock/run_state.h"

namespace bf {

const FormLayout& ChkPassLayout();
const FormLayout& PassMsgLayout();

// Exact and case-sensitive; the time taken does not depend on where the texts differ.
bool SamePassword(const std::string& typed, const std::string& stored);
// Overwrites a text holding a secret before it is let go, then empties it.
void WipeSecret(std::string& text);

class PasswordCheck {
 public:
  // data: the run's password record (Password, PassProt); run: ExitRequested and
  // PasswordDialogOpen. platform.forms must be set. login: the login password's check,
  // used when data.LoginPassword is set.
  PasswordCheck(Platform& platform, RunState& run, const DataRecord& data, LoginCheck* login = nullptr);
  ~PasswordCheck();
  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;

  // Opens the check dialog, or brings it forward when it is open already.
  void Open();
  // Closes it (and the message window) as Cancel would; nothing when closed.
  void Close() { check_.Close(); }
  // Keys typed where the check does not hold the keyboard yet (the key that opened
  // it, keys before its grab): the text is added to the entry, and enter presses OK,
  // while the check is in front.
  void TypeAhead(const std::string& typed, bool enter = false);
  bool IsOpen() const { return check_.IsOpen(); }
  bool MessageOpen() const { return message_.IsOpen(); }
  // A login-password check is under way.
  bool Checking() const { return checking_; }

 private:
  struct CheckControls {
    explicit CheckControls(Form& f)
        : entry(f, "Text1"), okButton(f, "OkButton"), cancelButton(f, "CancelButton"), line(f, "Label3") {}
    Control entry, okButton, cancelButton, line;
  };
  struct MessageControls {
    explicit MessageControls(Form& f) : okButton(f, "Command1") {}
    Control okButton;
  };
  void BringForward();
  // Gives the grab to front, the window in front (null: the saver), or leaves it
  // below as described above.
  void HoldInput(Form* front);
  void OnGrabRetry();
  void OnCheckEvent(const FormEvent& e);
  void OnOk();
  void OnAnswer(bool right);
  // The line under the entry: the wait left, else which password is asked for.
  void ShowLine();
  void OnWaitTick();
  void OnCheckClosing();
  void OpenMessage();
  void OnMessageEvent(const FormEvent& e);
  void OnMessageClosing();
  void OnIdleLimit();

  Platform& p_;
  RunState& run_;
  const DataRecord& data_;
  LoginCheck* login_;
  GuessDelay delay_;
  bool checking_ = false;
  DialogWindow<CheckControls> check_;
  DialogWindow<MessageControls> message_;
  Timer idleLimit_;
  Timer grabRetry_;
  Timer waitTick_;
  bool checkClosing_ = false;
};

}  // namespace bf

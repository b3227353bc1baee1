// The exit rules and the shutdown: what activity does (the activity rules: ends the
// run, or opens the password check while the run is protected), the shutdown that
// starts once ExitRequested is seen, and the closing of the saver window, which gives
// back the pointer, the key block, the sound devices and the grab.
//
// Protection needs the keyboard: a protected run takes the input grab at its first
// paint, and retries it, when another program holds it, only while the slideshow
// waits for its next change. Where the grab holds nothing (Wayland) the run says so
// at its start and ends as an unprotected one, and its closing locks the session
// through the desktop. Own state: the activity rules and whether the closing ran.
// It calls the dialogs and the platform, and no other concern of the window.
#pragma once
#include <string>

#include "catalogue/background_sound.h"
#include "platform/host.h"
#include "settings/settings.h"
#include "lock/activity_rules.h"
#include "lock/dialog_host.h"
#include "lock/run_state.h"
#include "startup/window_timers.h"

namespace bf {

class ExitRules {
 public:
  // Sets the handler of the shutdown timer.
  ExitRules(Platform& platform, DialogHost& dialogs, const Settings& settings,
            const DataRecord& data, WindowState& window, BackgroundSound& sound,
            WindowTimers& timers);
  ExitRules(const ExitRules&) = delete;
  ExitRules& operator=(const ExitRules&) = delete;

  // Handlers of Form1 and the shown picture.
  void RequestExit() { activity_.RequestExit(); }
  void OnWheel() { activity_.OnWheel(); }
  void OnPointerMove(InputTarget target, double x, double y) { activity_.OnPointerMove(target, x, y); }
  void OnSaverClosing();

  // At the first paint of a protected run: holds the keyboard, or starts trying to.
  void ProtectInput() { activity_.ProtectInput(); }
  // Once the first picture shows, in a run the desktop's lock protects: says so.
  void SayDesktopLocks();
  // Stops the slideshow and the animations; the shutdown tick closes the windows.
  void StartShutdown();
  // The empty image folder: the run ends and the saver window closes at once.
  void CloseNow();
  // False while an exit a failure requested (a picture that cannot be shown, the
  // pictures gone) must wait: for the password in a protected run, for the host's
  // end in a host's window.
  bool MayEnd() const {
    return (!activity_.Protected() && !window_.InHostWindow) || run_.EndAllowed;
  }
  // After such a failure: the show stops and the screen stays black (and locked,
  // with activity opening the password check as before).
  void Halt();

 private:
  void OnShutdownTick();

  Platform& p_;
  DialogHost& dialogs_;
  const Settings& settings_;
  WindowState& window_;
  RunState& run_;
  BackgroundSound& sound_;
  WindowTimers& timers_;

  ActivityRules activity_;
  bool closing_ = false;
};

}  // namespace bf

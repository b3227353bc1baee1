// The exit rules and the shutdown: what a click, a key or a real pointer movement
// does (ends the run, or opens the password check while the run is protected), the
// shutdown that starts once ExitRequested is seen, and the closing of the saver
// window, which gives back the pointer, the key block, the sound devices and the grab.
//
// Protection needs the keyboard: a protected run takes the input grab at its first
// paint. When another program holds it, the run goes on unprotected, says so once,
// and tries again about once a second; from the moment the grab is held the run is
// protected. Where the grab holds nothing (Wayland) the run says so at its start
// and ends as an unprotected one, and its closing locks the session through the
// desktop. Own state: the last pointer positions, the grab retry and its timer.
// It calls the dialogs and the platform, and no other concern of the window.
#pragma once
#include <string>

#include "catalogue/background_sound.h"
#include "platform/host.h"
#include "settings/settings.h"
#include "startup/dialog_host.h"
#include "startup/run_state.h"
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

  // Handlers of Form1 and Picture2.
  void RequestExit();
  void OnPointerMove(InputTarget target, double x, double y);
  void OnSaverClosing();

  // At the first paint of a protected run: holds the keyboard, or starts trying to.
  void ProtectInput();
  // Once the first picture shows, in a run the desktop's lock protects: says so.
  void SayDesktopLocks();
  // Stops the slideshow and the animations; the shutdown tick closes the windows.
  void StartShutdown();
  // The empty image folder: the run ends and the saver window closes at once.
  void CloseNow();
  // False while an exit a failure requested (a picture that cannot be shown, the
  // pictures gone) must wait: for the password in a protected run, for the host's
  // end in a host's window.
  bool MayEnd() const { return (!Protected() && !window_.InHostWindow) || run_.EndAllowed; }
  // After such a failure: the show stops and the screen stays black (and locked,
  // with activity opening the password check as before).
  void Halt();

 private:
  // Activity opens the password check rather than ending the run.
  bool Protected() const { return data_.PassProt == 1 && !grabMissing_; }
  void OnShutdownTick();
  void OnGrabRetry();
  void StopGrabRetry() { grabRetry_.SetEnabled(false); }

  Platform& p_;
  DialogHost& dialogs_;
  const Settings& settings_;
  const DataRecord& data_;
  WindowState& window_;
  RunState& run_;
  BackgroundSound& sound_;
  WindowTimers& timers_;

  // Last pointer positions of the window and of the picture; empty compares as 0.
  double lastFormX_ = 0, lastFormY_ = 0, lastPicX_ = 0, lastPicY_ = 0;
  bool closing_ = false;
  // Protection is on but another program holds the keyboard.
  bool grabMissing_ = false;
  Timer grabRetry_;
};

}  // namespace bf

// What a click, a key or a pointer movement over the saver does (a turn of the wheel
// does nothing): it ends the run, or,
// while the run is protected, opens the password check. A movement counts only when
// it leaves the last position recorded (the window's and the picture's, each its
// own); the first report, and the first over the picture after it moved, only record.
//
// Protection needs the keyboard: ProtectInput takes the input grab. When another
// program holds it, the run goes on unprotected, says so once, and tries again about
// once a second; from the moment the grab is held the run is protected. A run that
// holds the lock without the grab (the guard's: its covers stay whatever happens)
// says so too, and stays protected meanwhile: no activity ends it.
//
// The saver of a one-process run and the guard of a protected one both keep these
// rules; each says when a retry of the grab may happen. Own state: the last pointer
// positions, the grab retry and its timer.
#pragma once
#include <functional>
#include <string>

#include "platform/host.h"
#include "settings/settings.h"
#include "lock/dialog_host.h"
#include "lock/run_state.h"

namespace bf {

class ActivityRules {
 public:
  // pictureMoved: PictureMoved, set by whoever moves Picture2 and cleared here.
  // mayRetryGrab: whether a grab retry may happen now.
  ActivityRules(Platform& platform, DialogHost& dialogs, const DataRecord& data, RunState& run,
                bool& pictureMoved, std::function<bool()> mayRetryGrab);
  ActivityRules(const ActivityRules&) = delete;
  ActivityRules& operator=(const ActivityRules&) = delete;

  void RequestExit();
  void OnPointerMove(InputTarget target, double x, double y);
  // Activity is a click, a key or a movement: a turn of the wheel under a still
  // pointer is none of them, and the run goes on.
  void OnWheel() {}
  // At the start of a protected run: holds the keyboard, or starts trying to.
  void ProtectInput();
  void StopGrabRetry() { grabRetry_.SetEnabled(false); }
  // Before ProtectInput: the lock holds while the grab is missing.
  void HoldWithoutGrab() { holdWithoutGrab_ = true; }
  // Activity opens the password check rather than ending the run.
  bool Protected() const { return data_.PassProt == 1 && (!grabMissing_ || holdWithoutGrab_); }

 private:
  void OnGrabRetry();

  Platform& p_;
  DialogHost& dialogs_;
  const DataRecord& data_;
  RunState& run_;
  bool& pictureMoved_;
  std::function<bool()> mayRetryGrab_;
  // Last pointer positions of the window and of the picture; empty compares as 0.
  double lastFormX_ = 0, lastFormY_ = 0, lastPicX_ = 0, lastPicY_ = 0;
  // Protection is on but another program holds the keyboard.
  bool grabMissing_ = false;
  bool holdWithoutGrab_ = false;
  Timer grabRetry_;
};

// The pointer hidden for a run: the display count ends at exactly -1; returns the
// count to give back at the end (SavedCursorCount).
int16_t HideCursorForRun(Desktop& desktop);
// The display count back at what it was before the run.
void RestoreCursorCount(Desktop& desktop, int16_t saved);
// The optional key-blocking program of the settings folder: started for a protected
// run (on), told to let the keys go at its end; nothing where the user put none.
void SetKeyBlocker(Platform& platform, const std::string& settingsDir, bool on);

}  // namespace bf

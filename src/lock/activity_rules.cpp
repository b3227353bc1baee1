#include "lock/activity_rules.h"

namespace bf {

namespace {

constexpr int32_t kGrabRetryMs = 1000;

}  // namespace

ActivityRules::ActivityRules(Platform& platform, DialogHost& dialogs, const DataRecord& data,
                             RunState& run, bool& pictureMoved, std::function<bool()> mayRetryGrab)
    : p_(platform), dialogs_(dialogs), data_(data), run_(run), pictureMoved_(pictureMoved),
      mayRetryGrab_(std::move(mayRetryGrab)),
      grabRetry_(platform.pump.timers(), "GrabRetry", kGrabRetryMs) {
  grabRetry_.handler = [this] { OnGrabRetry(); };
}

void ActivityRules::RequestExit() {
  if (Protected() && !run_.ExitRequested) {
    dialogs_.OpenPasswordCheck();
    return;
  }
  run_.ExitRequested = true;
}

void ActivityRules::OnPointerMove(InputTarget target, double xIn, double yIn) {
  const double x = RoundHalfEven(xIn), y = RoundHalfEven(yIn);
  const bool picture = target == InputTarget::Picture2;
  double& lx = picture ? lastPicX_ : lastFormX_;
  double& ly = picture ? lastPicY_ : lastFormY_;
  if ((lx == 0 && ly == 0) || (picture && pictureMoved_)) {
    lx = x;
    ly = y;
    if (picture) pictureMoved_ = false;
    return;
  }
  if (x == lx && y == ly) return;
  if (Protected() && !run_.ExitRequested) {
    dialogs_.OpenPasswordCheck();
    lx = 0;
    ly = 0;
    return;
  }
  run_.ExitRequested = true;
}

void ActivityRules::ProtectInput() {
  if (data_.PassProt != 1 || p_.desktop.SetInputGrab(true)) return;
  // Without the grab other programs would still get the keyboard: no lock yet.
  grabMissing_ = true;
  if (holdWithoutGrab_)
    p_.messages.Show(
        "The screen is locked, but another program holds the keyboard. "
        "The password can be entered as soon as that program lets the keyboard go.");
  else
    p_.messages.Show(
        "Password protection is not available yet: another program holds the keyboard. "
        "The screen saver keeps trying and locks the screen as soon as it gets the keyboard.");
  grabRetry_.SetEnabled(true);
}

void ActivityRules::OnGrabRetry() {
  if (mayRetryGrab_ && !mayRetryGrab_()) return;
  if (!p_.desktop.TryInputGrab()) return;
  grabMissing_ = false;
  StopGrabRetry();
}

int16_t HideCursorForRun(Desktop& desktop) {
  int32_t r = desktop.ShowCursor(false);
  const int16_t saved = int16_t(r + 1);
  while (r >= -1) r = desktop.ShowCursor(false);
  while (r < -1) r = desktop.ShowCursor(true);
  return saved;
}

void RestoreCursorCount(Desktop& desktop, int16_t saved) {
  int32_t r = desktop.ShowCursor(false);
  while (r >= saved) r = desktop.ShowCursor(false);
  while (r < saved) r = desktop.ShowCursor(true);
}

void SetKeyBlocker(Platform& platform, const std::string& settingsDir, bool on) {
  const std::string blocker = settingsDir + "riz232.exe";
  if (platform.files.Exists(blocker)) platform.launcher.Start(blocker, {on ? "tWSTNYLJ  2" : "hUJVGLRV  6"});
}

}  // namespace bf

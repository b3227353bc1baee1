#include "startup/exit_rules.h"

namespace bf {

namespace {

constexpr int32_t kGrabRetryMs = 1000;

}  // namespace

ExitRules::ExitRules(Platform& platform, DialogHost& dialogs, const Settings& settings,
                     const DataRecord& data, WindowState& window, BackgroundSound& sound,
                     WindowTimers& timers)
    : p_(platform), dialogs_(dialogs), settings_(settings), data_(data), window_(window),
      run_(window.run), sound_(sound), timers_(timers),
      grabRetry_(platform.pump.timers(), "GrabRetry", kGrabRetryMs) {
  timers_.shutdown.handler = [this] { OnShutdownTick(); };
  grabRetry_.handler = [this] { OnGrabRetry(); };
}

void ExitRules::RequestExit() {
  if (Protected() && !run_.ExitRequested) {
    dialogs_.OpenPasswordCheck();
    return;
  }
  run_.ExitRequested = true;
}

void ExitRules::OnPointerMove(InputTarget target, double xIn, double yIn) {
  const double x = RoundHalfEven(xIn), y = RoundHalfEven(yIn);
  const bool picture = target == InputTarget::Picture2;
  double& lx = picture ? lastPicX_ : lastFormX_;
  double& ly = picture ? lastPicY_ : lastFormY_;
  if ((lx == 0 && ly == 0) || (picture && window_.PictureMoved)) {
    lx = x;
    ly = y;
    if (picture) window_.PictureMoved = false;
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

void ExitRules::ProtectInput() {
  if (data_.PassProt != 1 || p_.desktop.SetInputGrab(true)) return;
  // Without the grab other programs would still get the keyboard: no lock yet.
  grabMissing_ = true;
  p_.messages.Show(
      "Password protection is not available yet: another program holds the keyboard. "
      "The screen saver keeps trying and locks the screen as soon as it gets the keyboard.");
  grabRetry_.SetEnabled(true);
}

void ExitRules::SayDesktopLocks() {
  if (!window_.DesktopLocks) return;
  p_.messages.Show(
      "Password protection cannot hold the keyboard in this session (Wayland): other programs "
      "still get it. The desktop's own lock is used instead: it locks the screen when the "
      "screen saver ends.");
}

void ExitRules::OnGrabRetry() {
  // Only while the slideshow waits for its next change (its timer counting) and
  // outside every animation step, so the grab never changes hands inside a transition.
  if (!timers_.slideshow.enabled() || timers_.AnyRunning()) return;
  if (!p_.desktop.TryInputGrab()) return;
  grabMissing_ = false;
  StopGrabRetry();
}

void ExitRules::StartShutdown() {
  StopGrabRetry();
  timers_.StopShow();
  timers_.shutdown.SetEnabled(true);
}

void ExitRules::CloseNow() {
  run_.ExitRequested = true;
  if (MayEnd() && p_.window.IsOpen()) p_.window.Close();
}

void ExitRules::Halt() {
  timers_.StopShow();
  sound_.StopSound(true, true);
  run_.ExitRequested = false;
}

void ExitRules::OnShutdownTick() {
  timers_.shutdown.SetEnabled(false);
  dialogs_.ClosePasswordCheck();
  if (p_.window.IsOpen()) p_.window.Close();
  if (dialogs_.OptionsLoaded()) dialogs_.CloseOptions();
}

void ExitRules::OnSaverClosing() {
  if (closing_) return;
  closing_ = true;
  // Inside a host's window the pointer was never the saver's to hide.
  if (!window_.InHostWindow) {
    int32_t r = p_.desktop.ShowCursor(false);
    while (r >= window_.SavedCursorCount) r = p_.desktop.ShowCursor(false);
    while (r < window_.SavedCursorCount) r = p_.desktop.ShowCursor(true);
  }
  if (window_.BlockedKeys) {
    const std::string blocker = settings_.SettingsDir + "riz232.exe";
    if (p_.files.Exists(blocker)) p_.launcher.Start(blocker, {"hUJVGLRV  6"});
  }
  sound_.StopSound(true, true);
  timers_.DisableAll();
  StopGrabRetry();
  if (window_.SaverMode) {
    p_.desktop.SetInputGrab(false);
    p_.desktop.SetTopmost(false);
  }
  // However the run ended: the screen is never left open.
  if (window_.DesktopLocks && !p_.desktop.LockSession())
    p_.messages.Show("The desktop's lock could not be started: the screen is not locked.");
}

}  // namespace bf

#include "startup/exit_rules.h"

namespace bf {

ExitRules::ExitRules(Platform& platform, DialogHost& dialogs, const Settings& settings,
                     const DataRecord& data, WindowState& window, BackgroundSound& sound,
                     WindowTimers& timers)
    : p_(platform), dialogs_(dialogs), settings_(settings), window_(window),
      run_(window.run), sound_(sound), timers_(timers),
      // Only while the slideshow waits for its next change (its timer counting) and
      // outside every animation step, so the grab never changes hands inside a
      // transition.
      activity_(platform, dialogs, data, window.run, window.PictureMoved,
                [&timers] { return timers.slideshow.enabled() && !timers.AnyRunning(); }) {
  timers_.shutdown.handler = [this] { OnShutdownTick(); };
}

void ExitRules::SayDesktopLocks() {
  if (!window_.DesktopLocks) return;
  p_.messages.Show(
      "Password protection cannot hold the keyboard in this session (Wayland): other programs "
      "still get it. The desktop's own lock is used instead: it locks the screen when the "
      "screen saver ends.");
}

void ExitRules::StartShutdown() {
  activity_.StopGrabRetry();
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
  if (!window_.InHostWindow) RestoreCursorCount(p_.desktop, window_.SavedCursorCount);
  if (window_.BlockedKeys) SetKeyBlocker(p_, settings_.SettingsDir, false);
  sound_.StopSound(true, true);
  timers_.DisableAll();
  activity_.StopGrabRetry();
  if (window_.SaverMode) {
    p_.desktop.SetInputGrab(false);
    p_.desktop.SetTopmost(false);
  }
  // However the run ended: the screen is never left open.
  if (window_.DesktopLocks && !p_.desktop.LockSession())
    p_.messages.Show("The desktop's lock could not be started: the screen is not locked.");
}

}  // namespace bf

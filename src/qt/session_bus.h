// Talking to the session bus without starting one. Qt's accessibility bridge (and a
// desktop's theme) ask for the session bus as the application starts or its first
// window shows; where the session has none, D-Bus starts one for the display
// (`dbus-launch --autolaunch`, a bus daemon that stays with the display), which costs
// every run a program start and helps nobody: no screen reader or desktop service
// listens on a bus nobody else knows. Where a bus is there (the address in the
// environment, the user's bus in $XDG_RUNTIME_DIR, or one started for this display
// before) everything stays as it is.
#pragma once

namespace bf::qt {

// Whether a session bus can be reached without starting one.
bool SessionBusThere();

// Around the making of the application object: where no session bus is there, Qt's
// session bus connection is made against an address that refuses at once, and so
// stays unconnected for the run instead of starting a bus. The environment is as it
// was once Done ran, for the programs the run starts.
class NoSessionBusStarted {
 public:
  NoSessionBusStarted();  // before the application object
  void Done();            // once it stands
  ~NoSessionBusStarted() { Done(); }
  NoSessionBusStarted(const NoSessionBusStarted&) = delete;
  NoSessionBusStarted& operator=(const NoSessionBusStarted&) = delete;
  bool kept() const { return kept_; }

 private:
  bool kept_ = false, done_ = false;
};

}  // namespace bf::qt

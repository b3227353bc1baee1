// Talking to the session bus without starting one. Qt's accessibility bridge (and a
// desktop's theme) ask for the session bus as the first window shows; where the
// session has none, D-Bus starts one for the display (`dbus-launch --autolaunch`, a
// bus daemon that stays with the display), which costs every run a program start and
// helps nobody: no screen reader or desktop service listens on a bus nobody else
// knows. Where a bus is there (the address in the environment, the user's bus in
// $XDG_RUNTIME_DIR, or one started for this display before) everything stays as it is.
#pragma once
#include <string>

namespace bf::qt {

// Whether a session bus can be reached without starting one. x11Display: the X
// display's Display*, where a bus started for the display would be found; null skips
// that check.
bool SessionBusThere(void* x11Display);

// Once the application object stands: where no session bus is there, Qt's session
// bus connection is made against an address that refuses at once, and so stays
// unconnected for the run instead of starting a bus. The environment is left as it
// was, for the programs the run starts. Returns true when it did so.
bool KeepFromStartingSessionBus();

}  // namespace bf::qt

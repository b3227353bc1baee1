// What the concerns of the saver window share for one run, passed down by the saver
// rather than kept by any one of them.
//
// RunState is process-wide: the effects and the password check read and set it too.
// WindowState adds the few window-level values that one concern sets and another
// reads; everything else a concern needs is its own state.
#pragma once
#include <cstdint>
#include <string>

namespace bf {

struct RunState {
  bool ExitRequested = false;
  // The end of a protected run was let through: the right password, or the host's
  // termination. A failure also requests the exit, but a protected run then stays
  // covered and locked until one of these.
  bool EndAllowed = false;
  bool PasswordDialogOpen = false;
  int16_t DisplayBitsPerPixel = 24;
  int16_t CurrentEffect = 0;
};

struct WindowState {
  explicit WindowState(RunState& r) : run(r) {}
  RunState& run;
  // Set by the sequencer just before Picture2 moves under a pointer that may stand
  // still; the exit rules then take the next report over the picture as a new start.
  bool PictureMoved = false;
  // Start-up hides the pointer and started the key blocker (BlockedKeys); the closing
  // gives both back. SaverMode: the window ran as the saver, topmost and grabbing.
  // InHostWindow: the slideshow runs inside a screen-saver host's window, which owns
  // input, locking and the end; neither of the above happens then.
  int16_t SavedCursorCount = 0;
  bool BlockedKeys = false;
  bool SaverMode = false;
  bool InHostWindow = false;
  // A protected run in a session where the input grab holds nothing (Wayland): the
  // desktop's own lock is taken when the run ends, in place of the password.
  bool DesktopLocks = false;
  // The text of the last message box the run showed. A failure that stops the show
  // says so in a box before it asks for the end: a run in a host's window, which
  // stays, hands that text on (FailureReport).
  std::string LastSaid;
  // Screen-width tuning of the flying effect, set at start-up.
  int16_t GrowthPercent = 2, DepthDivisor = 150;
};

}  // namespace bf

// A password-protected run as two processes (and an unprotected one on several
// monitors: one parent holding the covers and the rules, a slideshow per monitor): the guard, which holds the screen, the
// keyboard and the password and parses no picture or sound, and the slideshow, its
// child, which draws inside the guard's window and may crash without opening the
// screen. Start-up hands a protected run over to the guard (LockHandover); a
// slideshow that draws for a guard tells it what the exit rules need and where to
// pick up after a crash (GuardReports). What the guard itself is given by its host
// stands in lock/guarded_run.h.
#pragma once
#include <cstdint>
#include <string>

namespace bf {

// What the guard is given: the password record's text and the settings folder (the
// key-blocking program lives there).
struct GuardStart {
  std::string password;
  std::string settingsDir;
  bool loginPassword = false;  // the login password is asked for; password is empty
  bool allMonitors = true;  // a slideshow on every monitor, or on the primary only
  bool open = false;        // no password: input ends the run
};

class LockHandover {
 public:
  virtual ~LockHandover() = default;
  // Replaces this process with the guard, which goes on with the run. Returns only
  // when no guard could be started at all; the run is then not shown.
  virtual void HandOver(const GuardStart& start) = 0;
};

class GuardReports {
 public:
  virtual ~GuardReports() = default;
  // Where the catalogue starts: after the last picture an earlier slideshow of the
  // run took, or 0.
  virtual int16_t FirstPosition() = 0;
  // The catalogue's position once the next picture's name is taken.
  virtual void Position(int16_t next) = 0;
  // Picture2 is about to move (PictureMoved): the next pointer report over the
  // picture only records the position.
  virtual void PictureMoving() = 0;
  // The monitor it shows on (0: the primary, which alone does what is done once per
  // run), of how many.
  virtual int Monitor() { return 0; }
  virtual int Monitors() { return 1; }
};

}  // namespace bf

// The guard of a protected run as a program: what brightfolio-guard runs, and what the
// program runs when it is started in its guard role (the guard's own binary missing
// or not starting), so that there is one lock whichever process holds it. It covers
// the screen, holds the keyboard and the pointer, asks for the password and runs the
// slideshow as a child that may crash without consequence.
//
//   GUARD --slideshow PROGRAM --settings DIR --password-fd N [--lock-fd N] [--sleep-lock-fd N]
//         [--login-password 1] [--monitors all|primary] [--run protected|open]
//   brightfolio --guard-role --slideshow PROGRAM ...   (the same)
#pragma once
#include <memory>

namespace bf {
class Messages;
class Forms;
}  // namespace bf

namespace bf::qt {

struct GrabHolder;

// The guard's windows drawn from layouts (its message boxes and password forms) live a
// room above this one: the program that runs the guard makes them.
class GuardWindows {
 public:
  virtual ~GuardWindows() = default;
  virtual Messages& messages() = 0;
  virtual Forms& forms() = 0;
  // Closes the open message boxes: a box waits for its OK, the end must not.
  virtual void DismissAll() = 0;
};
using MakeGuardWindows = std::unique_ptr<GuardWindows> (*)(GrabHolder& grab);

// The switch that starts the program as its own guard (the first argument).
inline constexpr const char kGuardRole[] = "--guard-role";

// Runs the guard to its end and returns the exit status; argv[0] is the program's name,
// the switches follow. Call first thing in main: it makes the process undumpable and
// sets its signals before anything else runs. When a QApplication exists already (the
// program whose guard could not be started), the guard runs in it.
int GuardMain(int argc, char** argv, MakeGuardWindows makeWindows);

}  // namespace bf::qt

// The hand-over of a protected run to the guard: this process becomes the guard
// (exec, so the process the host started and signals stays the one that holds the
// lock), keeping the instance lock it took. The guard is found beside the program
// (the build tree) or in the package's private folder (../lib/brightfolio from the
// program's folder); it is given the password through a pipe, never on its
// command line, and the program to run the slideshow with. Where the guard is missing
// or does not start, the program becomes its own guard (its guard role, the same
// code), and where even that exec fails, the guard runs in this process: a protected
// run is held by the guard or not shown at all.
#pragma once
#include <string>

#include "platform/lock_handover.h"
#include "qt/desktop/qt_desktop.h"

namespace bf::qt {

class ExecGuard : public LockHandover {
 public:
  explicit ExecGuard(QtDesktop& desktop) : desktop_(desktop) {}
  void HandOver(const GuardStart& start) override;
  // The guard's executable for the program at programPath, or "" when there is none.
  static std::string FindGuard(const std::string& programPath);
  // The same for another program of the private folder (name), beside the program in
  // a build.
  static std::string FindPrivate(const std::string& programPath, const std::string& name);
  // The sleep delay lock xss-lock passed (qt/lock/sleep_lock.h), handed on to the
  // guard, which closes it once the screen is covered; -1: none.
  int sleepLockFd = -1;

 private:
  QtDesktop& desktop_;
};

}  // namespace bf::qt

// Wires the real host to the saver and runs the process until its last window is gone.
#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/saver_dialogs.h"
#include "qt/forms/guard_windows.h"
#include "qt/lock/guard_program.h"
#include "qt/lock/pam_check.h"
#include "qt/lock/sleep_lock.h"
#include "qt/saver/guard_handover.h"
#include "qt/saver/guard_link.h"
#include "qt/qt_display.h"
#include "qt/session_bus.h"
#include "qt/imaging/qt_imaging.h"
#include "qt/saver/qt_platform.h"
#include "startup/saver.h"
#include "startup/startup.h"

namespace {

// What the guard of a protected run adds for the slideshow it starts: "--guarded FD"
// (its end of the notes' socket) and "--first N" (the catalogue position), taken out
// of the arguments. Nothing else starts the program with them.
struct GuardedSlideshow {
  int fd = -1;
  int16_t first = 0;
  int monitor = 0, monitors = 1;  // "--monitor K/N": the monitor it shows on, of how many
};
GuardedSlideshow TakeGuardSwitches(std::vector<std::string>& args) {
  GuardedSlideshow g;
  for (size_t i = 0; i + 1 < args.size();) {
    if (args[i] == "--guarded") g.fd = std::atoi(args[i + 1].c_str());
    else if (args[i] == "--first") g.first = int16_t(std::clamp(std::atoi(args[i + 1].c_str()), 0, 32767));
    else if (int k = 0, n = 0; args[i] == "--monitor") {
      if (std::sscanf(args[i + 1].c_str(), "%d/%d", &k, &n) == 2 && n >= 1 && n <= 64 && k >= 0 && k < n) {
        g.monitor = k;
        g.monitors = n;
      }
    }
    else {
      ++i;
      continue;
    }
    args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
  }
  return g;
}

// The slideshow is the part that decodes outside files: when memory runs out, the
// kernel is to kill it rather than the guard, and it goes when the guard does, in
// whatever state (SIGKILL ends a stopped process too). A guard gone before the death
// signal was set is seen here: the parent is no longer the process that made the
// notes' socket.
void BecomeExpendable(int notesFd) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) std::perror("brightfolio: prctl(PR_SET_PDEATHSIG)");
  struct ucred guard {};
  socklen_t len = sizeof guard;
  if (::getsockopt(notesFd, SOL_SOCKET, SO_PEERCRED, &guard, &len) == 0 && guard.pid > 0 &&
      guard.pid != ::getppid())
    std::_Exit(1);
  if (int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, "1000", 4);
    ::close(fd);
  }
  ::fcntl(notesFd, F_SETFD, FD_CLOEXEC);
}

// The sound of a run comes from the primary monitor's slideshow only: the others'
// device takes every command and plays nothing.
class QuietSound : public bf::SoundDevice {
 public:
  int SendCommand(const std::string& command, std::string* reply) override {
    if (reply) *reply = command.find("status") != std::string::npos ? "playing" : "";
    return 0;
  }
  bool PlayWave(const std::string&, int) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  // The program as its own guard, when the guard's binary could not be started.
  if (argc > 1 && std::strcmp(argv[1], bf::qt::kGuardRole) == 0) {
    argv[1] = argv[0];
    return bf::qt::GuardMain(argc - 1, argv + 1, bf::qt::MakeGuardFormsAndMessages);
  }
  // Pictures and frame strips are big, short-lived buffers of changing sizes: keep
  // them out of the heap so that each one goes back to the system when freed,
  // instead of the heap growing with every size a slideshow has seen.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version need no display.
  if (const bf::InfoSwitch info = bf::ParseInfoSwitch(args); info != bf::InfoSwitch::None) {
    std::fputs(bf::InfoText(info).c_str(), stdout);
    return 0;
  }
  // Taken before anything can start a program that would inherit it.
  int sleepLock = bf::qt::TakeSleepDelayLock();
  // The Linux hosts' run switch, read before Qt takes the arguments it knows.
  const GuardedSlideshow guarded = TakeGuardSwitches(args);
  if (guarded.fd > 2) BecomeExpendable(guarded.fd);
  const char* hostEnv = std::getenv("XSCREENSAVER_WINDOW");
  const bf::HostWindowSwitch hostWindow = bf::ParseHostWindowSwitch(
      args, hostEnv ? std::optional<std::string>(hostEnv) : std::nullopt);
  if (hostWindow.given && !hostWindow.problem.empty()) {
    std::fprintf(stderr, "brightfolio: %s\n", hostWindow.problem.c_str());
    return 1;
  }
  // The grab, the host's window and the window frames are X's: in a Wayland session
  // the program runs through XWayland, even where Qt could draw on Wayland itself.
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  if (std::string display; !bf::qt::DisplayAnswers(display)) {
    std::fprintf(stderr, "brightfolio: cannot open display %s\n", display.c_str());
    return 1;
  }
  bf::qt::NoSessionBusStarted noBus;
  QApplication app(argc, argv);
  noBus.Done();
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Brightfolio");

  std::string commandLine;
  for (size_t i = 0; i < args.size(); ++i) commandLine += (i ? " " : "") + args[i];
  const std::string program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();

  bf::qt::QtPlatform host;
  if (hostWindow.given) {
    if (std::string problem; !host.window.UseHostWindow(hostWindow.windowId, problem)) {
      std::fprintf(stderr, "brightfolio: %s\n", problem.c_str());
      return 1;
    }
    // Nobody can answer a box there: the host holds the keyboard and the pointer.
    // What a box would say goes to standard error, as the host expects of its savers.
    host.messages.DismissAll();
  }
  // A protected run is handed to the guard; a slideshow the guard runs tells it
  // what its rules need and has it show the run's messages.
  bf::qt::ExecGuard handover{host.desktop};
  handover.sleepLockFd = sleepLock;
  // An unprotected run lets a suspend go on once its window covers the screen; a
  // protected one hands the lock to the guard, which lets it go once it holds the screen.
  host.window.onShown = [&sleepLock, &handover] {
    bf::qt::ReleaseSleepDelayLock(sleepLock);
    handover.sleepLockFd = -1;
  };
  std::optional<bf::qt::GuardLink> link;
  if (hostWindow.given && guarded.fd > 2) {
    link.emplace(guarded.fd, guarded.first);
    link->SetMonitor(guarded.monitor, guarded.monitors);
    host.platform.guardReports = &*link;
    host.messages.forward = &*link;
    host.window.onPicturePlaced = [&link](const bf::Rect& r, bool visible) { link->Picture(r, visible); };
    host.pump.onActive = [&link] { link->Beat(); };
    // The failure's box went to the guard already; the show has stopped, and the
    // guard keeps the screen black from here.
    host.failures.route = [&link](const std::string&) { link->Halt(); };
  } else if (!hostWindow.given) {
    host.platform.handover = &handover;
  }
  QuietSound quiet;
  bf::Platform& hp = host.platform;
  bf::Platform platform{hp.clock,     hp.pump,     hp.profile,  hp.files,    hp.messages,
                        hp.launcher,  hp.desktop,  hp.window,   hp.imaging,
                        link && guarded.monitor > 0 ? static_cast<bf::SoundDevice&>(quiet) : hp.sound,
                        hp.uniform,   hp.wallpaper, hp.failures, hp.forms,    hp.browsing,
                        hp.handover,  hp.guardReports};
  bf::RunState run;  // the saver's and the password check's
  // A protected run that stays in this process (no guard to hand it to) checks the
  // login password with the same helper.
  bf::qt::PamCheck loginCheck{
      bf::qt::ExecGuard::FindPrivate(bf::qt::PamCheck::ThisProgram(), bf::qt::kPamHelperName)};
  bf::SaverDialogs dialogs;
  bf::Saver saver(platform, dialogs, run, commandLine, program);
  dialogs.Attach(platform, run, saver.store(), saver.dataFile(), &loginCheck);
  bf::qt::OnTerminationSignal([&saver, &host] {
    // A message box waits for its OK; the end must not.
    host.messages.DismissAll();
    saver.Terminate();
  });
  if (link) link->onGuardGone = [&saver] { saver.Terminate(); };
  saver.Load();
  while (!saver.Finished()) host.pump.WaitForEvents();
  if (bf::qt::ThreadStartFailures() > 0) {
    // Qt's application object would wait for ever for the work of a thread that could
    // not start: the run is over, end here.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

// brightfolio-guard: the trusted part of a password-protected run. The saver becomes
// this program when a protected run starts (same process, so hosts such as xss-lock
// keep signalling the one they started); it covers the screen, holds the keyboard and
// the pointer, asks for the password and runs the slideshow as a child that may
// crash without consequence. It links no decoder, no effect and no sound, and loads
// no image plugin: its icons are drawn or built in.
//
// Nothing may end it unlocked: stray signals are ignored, an exception never leaves
// an event handler, and should the guard fail all the same it keeps the screen
// covered and held until SIGTERM or SIGINT ends it.
//
//   brightfolio-guard --slideshow PROGRAM --settings DIR --password-fd N [--lock-fd N]
//                     [--sleep-lock-fd N] [--login-password 1]
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <string>

#include "lock/guard.h"
#include "lock/guard_platform.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "qt/lock/guard_desktop.h"
#include "qt/lock/pam_check.h"
#include "qt/qt_clock.h"
#include "qt/qt_display.h"
#include "qt/forms/qt_forms.h"
#include "qt/qt_launcher.h"
#include "qt/forms/qt_messages.h"
#include "qt/qt_pump.h"
#include "qt/lock/qt_signals.h"
#include "qt/lock/sleep_lock.h"
#include "qt/lock/slideshow_child.h"
#include "qt/lock/x11_lock_screen.h"

namespace {

void EndHeld(int) {
  if (const pid_t child = bf::qt::ChildSlideshow::Current(); child > 0) ::kill(child, SIGKILL);
  ::_exit(1);
}

// The guard cannot go on, and must not let go: its windows and its grab stay as long
// as the process, which now waits for the host to end it.
[[noreturn]] void HoldLocked() {
  static const char text[] =
      "brightfolio-guard: failed; the screen stays locked until SIGTERM or SIGINT ends it\n";
  [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
  struct sigaction sa {};
  sa.sa_handler = EndHeld;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  for (;;) ::pause();
}

// Exceptions thrown in an event handler stop there: the run goes on.
class GuardApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* o, QEvent* e) override {
    try {
      return QApplication::notify(o, e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "brightfolio-guard: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "brightfolio-guard: an unknown failure in an event handler\n");
    }
    return false;
  }
};

struct Args {
  std::string slideshow, settings;
  int passwordFd = -1, lockFd = -1, sleepLockFd = -1;
  bool loginPassword = false;
};

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--slideshow") a.slideshow = v;
    else if (k == "--settings") a.settings = v;
    else if (k == "--password-fd") a.passwordFd = std::atoi(v.c_str());
    else if (k == "--lock-fd") a.lockFd = std::atoi(v.c_str());
    else if (k == "--sleep-lock-fd") a.sleepLockFd = std::atoi(v.c_str());
    else if (k == "--login-password") a.loginPassword = v == "1";
    else return false;
  }
  return argc % 2 == 1 && !a.slideshow.empty() && !a.settings.empty() && a.passwordFd > 2;
}

// The password as the saver left it in the pipe; the pipe is closed.
std::string ReadPassword(int fd) {
  std::string pw;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0 && pw.size() < 4096) pw.append(buf, size_t(n));
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::close(fd);
  // Nothing of it stays on the stack.
  volatile char* b = buf;
  for (size_t i = 0; i < sizeof buf; ++i) b[i] = 0;
  return pw;
}

int Run(int argc, char** argv, const Args& args) {
  if (std::string display; !bf::qt::DisplayAnswers(display)) {
    std::fprintf(stderr, "brightfolio-guard: cannot open display %s\n", display.c_str());
    return 1;
  }
  bf::DataRecord data;
  data.Password = ReadPassword(args.passwordFd);
  data.PassProt = 1;
  data.LoginPassword = args.loginPassword;
  // The instance lock stays with the guard, not with its slideshows.
  if (args.lockFd > 2) ::fcntl(args.lockFd, F_SETFD, FD_CLOEXEC);
  // xss-lock's sleep delay lock: no slideshow gets it, and it goes once the covers stand.
  int sleepLock = args.sleepLockFd > 2 ? args.sleepLockFd : -1;
  if (sleepLock >= 0) ::fcntl(sleepLock, F_SETFD, FD_CLOEXEC);

  GuardApp app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Brightfolio");
  if (QGuiApplication::platformName() != "xcb") {
    std::fprintf(stderr, "brightfolio-guard: the screen can be held on X11 only\n");
    return 1;
  }
  // Every thread the guard will have starts now: Qt starts the accessibility bridge
  // (and its D-Bus thread) when the first window shows, and a guard that cannot start
  // a thread then (a task limit reached meanwhile) would wait for it for ever.
  QAccessible::isActive();
  // No icon theme: its files would be pictures to decode.
  QIcon::setThemeSearchPaths({});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName("brightfolio-none");

  bf::qt::QtClock clock;
  bf::qt::QtPump pump{clock};
  bf::LocalFiles files;
  bf::IniProfile profile{files};
  bf::qt::GrabHolder grab;
  bf::qt::QtMessages messages{grab};
  messages.unmanaged = true;
  bf::qt::X11LockScreen screen{grab};
  bf::qt::GuardDesktop desktop{screen, grab, args.settings};
  bf::qt::QtLauncher launcher{desktop};
  bf::qt::QtForms forms{[] { return static_cast<QWidget*>(nullptr); }, grab};
  forms.unmanaged = true;
  bf::NoSaverWindow window;
  bf::NoImaging imaging;
  bf::NoSound sound;
  bf::NoUniform uniform;
  bf::NoWallpaper wallpaper;
  bf::NoFailureReport failures;
  bf::Platform platform{clock,   pump,  profile, files,   messages,  launcher, desktop,
                        window,  imaging, sound, uniform, wallpaper, failures, &forms};
  bf::RunState run;
  bf::qt::ChildSlideshow slideshow(args.slideshow);
  bf::qt::PamCheck pam{bf::qt::PamCheck::HelperBesideThisProgram()};
  bf::Guard guard(platform, run, data, args.settings, screen, slideshow, &pam);
  bf::qt::OnTerminationSignal([&] {
    // A message box waits for its OK; the end must not.
    messages.DismissAll();
    guard.Terminate();
  });
  // From here on a failure holds the lock where it stands: unwinding would take the
  // covers and the grab down with it.
  try {
    guard.Start();
    bf::qt::ReleaseSleepDelayLock(sleepLock);
    while (!guard.Finished()) pump.WaitForEvents();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brightfolio-guard: %s\n", e.what());
    HoldLocked();
  } catch (...) {
    HoldLocked();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bf::qt::IgnoreStraySignals();
  std::set_terminate([] { HoldLocked(); });
  Args args;
  if (!Parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: brightfolio-guard --slideshow PROGRAM --settings DIR --password-fd N "
                 "[--lock-fd N] [--sleep-lock-fd N] [--login-password 1]\n"
                 "(started by brightfolio for a password-protected run)\n");
    return 2;
  }
  // Before the covers are up there is nothing to hold.
  try {
    return Run(argc, argv, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brightfolio-guard: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "brightfolio-guard: failed to start\n");
  }
  return 1;
}

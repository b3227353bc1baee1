// Nothing may end the guard unlocked: stray signals are ignored (faults only when the
// kernel raised them), an exception never leaves an event handler, and should the
// guard fail all the same it keeps the screen covered and held until SIGTERM or
// SIGINT ends it. No other process of the user may read its memory (the password).
#include "qt/lock/guard_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "lock/guard.h"
#include "lock/guard_platform.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "qt/lock/guard_desktop.h"
#include "qt/lock/pam_check.h"
#include "qt/lock/qt_signals.h"
#include "qt/lock/sleep_lock.h"
#include "qt/lock/slideshow_child.h"
#include "qt/lock/x11_lock_screen.h"
#include "qt/qt_clock.h"
#include "qt/qt_display.h"
#include "qt/qt_launcher.h"
#include "qt/session_bus.h"
#include "qt/qt_pump.h"

namespace bf::qt {

namespace {

void EndHeld(int) {
  ChildSlideshow::KillAll();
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
  for (int sig : {SIGTERM, SIGINT})
    if (sigaction(sig, &sa, nullptr) != 0) {
      static const char failed[] = "brightfolio-guard: sigaction failed\n";
      n = ::write(2, failed, sizeof failed - 1);
    }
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

// What the password windows need and a limit set on the guard later (file descriptors,
// address space) could deny it: held from before the covers go up, given back the
// moment input comes (a window opens on it) or memory runs out, taken again once
// input has stopped for a while. A limit lowered by another process (prlimit) is
// seen within half a second: the reserve then goes for good, so that what runs
// under the new limit has it, the X connection's reading thread first.
class Reserve : public QObject {
 public:
  Reserve() {
    gReserve = this;
    retake_.setSingleShot(true);
    retake_.setInterval(10000);
    QObject::connect(&retake_, &QTimer::timeout, this, [this] {
      if (!spent_) Take();
    });
    Take();
    for (size_t i = 0; i < kLimits.size(); ++i) limits_[i] = Soft(kLimits[i]);
    watch_.setInterval(100);
    QObject::connect(&watch_, &QTimer::timeout, this, [this] { WatchLimits(); });
    watch_.start();
    std::set_new_handler(&Reserve::OutOfMemory);
  }
  ~Reserve() override {
    std::set_new_handler(nullptr);
    gReserve = nullptr;
    GiveBack();
  }
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
        if (!fds_.empty() || memory_.load()) GiveBack();
        retake_.start();
        break;
      default: break;
    }
    return false;
  }

 private:
  static constexpr std::array<int, 3> kLimits{RLIMIT_AS, RLIMIT_DATA, RLIMIT_NOFILE};
  static rlim_t Soft(int resource) {
    rlimit r{};
    if (::getrlimit(resource, &r) != 0) return RLIM_INFINITY;
    return r.rlim_cur;
  }
  void WatchLimits() {
    for (size_t i = 0; i < kLimits.size(); ++i) {
      const rlim_t now = Soft(kLimits[i]);
      if (now < limits_[i]) {
        if (!spent_)
          std::fprintf(stderr, "brightfolio-guard: a resource limit was lowered; the reserve is used\n");
        spent_ = true;
        GiveBack();
      }
      limits_[i] = now;
    }
  }

  static constexpr size_t kFds = 16;
  static constexpr size_t kBytes = size_t(32) << 20;
  static inline Reserve* gReserve = nullptr;

  void Take() {
    while (fds_.size() < kFds) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fds_.push_back(fd);
    }
    // Address space only: nothing of it is ever touched.
    if (!memory_.load()) {
      void* p = ::mmap(nullptr, kBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED) memory_.store(p);
    }
  }
  void GiveBack() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    FreeMemory();
  }
  bool FreeMemory() {
    void* p = memory_.exchange(nullptr);
    return p && ::munmap(p, kBytes) == 0;
  }
  // Any thread's failed new: the reserve goes first, then the failure is thrown.
  static void OutOfMemory() {
    if (!gReserve || !gReserve->FreeMemory()) {
      std::set_new_handler(nullptr);
      throw std::bad_alloc();
    }
  }

  std::vector<int> fds_;
  std::atomic<void*> memory_{nullptr};
  QTimer retake_, watch_;
  std::array<rlim_t, 3> limits_{};
  bool spent_ = false;
};

// Fonts are found and opened when text is first drawn: done now, before a limit on
// open files could leave the password window without a font.
void LoadFonts() {
  [[maybe_unused]] const QStringList families = QFontDatabase::families();
  QImage image(64, 16, QImage::Format_RGB32);
  QPainter painter(&image);
  for (const bool bold : {false, true}) {
    QFont f = QApplication::font();
    f.setBold(bold);
    painter.setFont(f);
    painter.drawText(image.rect(), "Password 0123456789");
  }
}

struct Args {
  std::string slideshow, settings;
  int passwordFd = -1, lockFd = -1, sleepLockFd = -1;
  bool loginPassword = false;
  bool primaryOnly = false;  // the other monitors stay black
  bool open = false;         // an unprotected run: input ends it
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
    else if (k == "--monitors" && (v == "primary" || v == "all")) a.primaryOnly = v == "primary";
    else if (k == "--run" && (v == "open" || v == "protected")) a.open = v == "open";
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
    if (n == 0 || (n < 0 && errno != EINTR)) {
      if (n < 0) std::fprintf(stderr, "brightfolio-guard: reading the password: %s\n", std::strerror(errno));
      break;
    }
  }
  ::close(fd);
  // Nothing of it stays on the stack.
  volatile char* b = buf;
  for (size_t i = 0; i < sizeof buf; ++i) b[i] = 0;
  return pw;
}

int Run(int argc, char** argv, const Args& args, MakeGuardWindows makeWindows) {
  if (std::string display; !DisplayAnswers(display)) {
    std::fprintf(stderr, "brightfolio-guard: cannot open display %s\n", display.c_str());
    return 1;
  }
  DataRecord data;
  data.Password = ReadPassword(args.passwordFd);
  data.PassProt = args.open ? 0 : 1;
  data.LoginPassword = args.loginPassword;
  // The instance lock stays with the guard, not with its slideshows.
  if (args.lockFd > 2 && ::fcntl(args.lockFd, F_SETFD, FD_CLOEXEC) != 0)
    std::fprintf(stderr, "brightfolio-guard: fcntl on the instance lock: %s\n", std::strerror(errno));
  // xss-lock's sleep delay lock: no slideshow gets it, and it goes once the covers stand.
  int sleepLock = args.sleepLockFd > 2 ? args.sleepLockFd : -1;
  if (sleepLock >= 0 && ::fcntl(sleepLock, F_SETFD, FD_CLOEXEC) != 0)
    std::fprintf(stderr, "brightfolio-guard: fcntl on the sleep lock: %s\n", std::strerror(errno));

  // Pointer shapes from the system's themes only: libXcursor would read them from
  // ~/.icons and ~/.local/share/icons too, which any program of the user may fill.
  // (Read once, at the first pointer; the slideshows inherit it, their pointer hidden.)
  ::setenv("XCURSOR_PATH", "/usr/share/icons:/usr/share/pixmaps", 1);
  std::optional<GuardApp> ownApp;
  if (!QCoreApplication::instance()) {
    // Windows drawn through the X connection alone: shared memory would come as a
    // file descriptor, which a limit on open files makes X's reply wait for ever.
    // The slideshow, started from this environment, keeps its own.
    ::setenv("QT_XCB_NO_MITSHM", "1", 1);
    NoSessionBusStarted noBus;
    ownApp.emplace(argc, argv);
    noBus.Done();
    ::unsetenv("QT_XCB_NO_MITSHM");
  }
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
  // No icon theme: its files would be pictures to decode, and the user's own folders
  // (~/.icons, ~/.local/share/icons) are any program's to fill. An empty list would
  // bring Qt's default folders back: one that holds nothing keeps every theme out.
  QIcon::setThemeSearchPaths({QStringLiteral(":/brightfolio/no-icon-themes")});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName("brightfolio-none");
  LoadFonts();
  // An unprotected run has no password window to keep them for (and no wake for them).
  std::optional<Reserve> reserve;
  if (!args.open) {
    reserve.emplace();
    qApp->installEventFilter(&*reserve);
  }

  QtClock clock;
  QtPump pump{clock};
  LocalFiles files;
  IniProfile profile{files};
  GrabHolder grab;
  const std::unique_ptr<GuardWindows> windows = makeWindows(grab);
  X11LockScreen screen{grab};
  GuardDesktop desktop{screen, grab, args.settings};
  QtLauncher launcher{desktop};
  NoSaverWindow window;
  NoImaging imaging;
  NoSound sound;
  NoUniform uniform;
  NoWallpaper wallpaper;
  NoFailureReport failures;
  Platform platform{clock,   pump,    profile, files,   windows->messages(), launcher, desktop,
                    window,  imaging, sound,   uniform, wallpaper,           failures, &windows->forms()};
  RunState run;
  ChildSlideshow slideshow(args.slideshow);
  qt::PamCheck pam{qt::PamCheck::HelperBesideThisProgram()};
  // Every other monitor its own slideshow, unless the settings keep them black.
  Guard::MakeSlideshow more;
  if (!args.primaryOnly) more = [&args] { return std::make_unique<ChildSlideshow>(args.slideshow); };
  Guard guard(platform, run, data, args.settings, screen, slideshow, std::move(more), &pam);
  OnTerminationSignal([&] {
    // A message box waits for its OK; the end must not.
    windows->DismissAll();
    guard.Terminate();
  });
  // From here on a failure holds the lock where it stands: unwinding would take the
  // covers and the grab down with it.
  try {
    guard.Start();
    ReleaseSleepDelayLock(sleepLock);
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

int GuardMain(int argc, char** argv, MakeGuardWindows makeWindows) {
  // Before anything holds the password: no other process of the user may trace this
  // one or read its memory, and it leaves no core file.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    std::fprintf(stderr, "brightfolio-guard: prctl(PR_SET_DUMPABLE): %s\n", std::strerror(errno));
  IgnoreStraySignals();
  std::set_terminate([] { HoldLocked(); });
  Args args;
  if (!Parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: brightfolio-guard --slideshow PROGRAM --settings DIR --password-fd N "
                 "[--lock-fd N] [--sleep-lock-fd N] [--login-password 1]\n"
                 "  [--monitors all|primary] [--run protected|open]\n"
                 "(started by brightfolio for a password-protected run)\n");
    return 2;
  }
  // Before the covers are up there is nothing to hold.
  try {
    return Run(argc, argv, args, makeWindows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brightfolio-guard: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "brightfolio-guard: failed to start\n");
  }
  return 1;
}

}  // namespace bf::qt

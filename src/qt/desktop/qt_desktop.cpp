#include "qt/desktop/qt_desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "qt/lock/x11_heads.h"
#include "qt/qt_display.h"

namespace bf::qt {

QtDesktop::~QtDesktop() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

int QtDesktop::Monitors() {
  return int(std::max(size_t(QGuiApplication::screens().size()), XineramaHeads().size()));
}

ScreenInfo QtDesktop::Screen() { return ScreenInfoOf(QGuiApplication::primaryScreen()); }

int32_t QtDesktop::ShowCursor(bool show) {
  return cursor_.Change(show);
}

void QtDesktop::SetTopmost(bool on) {
  if (!window || !window->windowHandle()) return;
  QWindow* w = window->windowHandle();
  w->setFlag(Qt::WindowStaysOnTopHint, on);
  if (on) w->raise();
}

bool QtDesktop::SetInputGrab(bool on) {
  if (!window || !window->windowHandle()) return !on;
  QWindow* w = window->windowHandle();
  if (!on) {
    w->setKeyboardGrabEnabled(false);
    w->setMouseGrabEnabled(false);
    grab_->window = nullptr;
    return true;
  }
  // Another client (a menu, a drag) may hold the grab for a moment: try for a second.
  for (int i = 0; i < 20; ++i) {
    if (grab_->Take(w)) return true;
    w->setKeyboardGrabEnabled(false);
    QThread::msleep(50);
    QCoreApplication::processEvents();
  }
  return false;
}

bool QtDesktop::TryInputGrab() {
  if (!window || !window->windowHandle()) return false;
  QWindow* w = window->windowHandle();
  if (grab_->Take(w)) return true;
  w->setKeyboardGrabEnabled(false);
  return false;
}

bool QtDesktop::WaylandSession() {
  // A compositor that answers, not a variable: one left behind in an X session would
  // otherwise take the lock away from a run that X can hold. The socket is named as
  // Wayland clients name it (an absolute WAYLAND_DISPLAY, else one in the runtime
  // folder, wayland-0 when unset in a session that says it is Wayland's).
  std::string name = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (name.empty() &&
      qEnvironmentVariable("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0)
    name = "wayland-0";
  if (name.empty()) return false;
  if (name[0] != '/') {
    const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (runtime.empty()) return false;
    name = runtime + "/" + name;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, "brightfolio: socket: %s\n", std::strerror(errno));
    return false;
  }
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return answers;
}

bool QtDesktop::LockSession() {
  // Programs and arguments, no shell; a lock command that hangs must not keep the
  // program from ending.
  const std::pair<const char*, QStringList> commands[] = {{"loginctl", {"lock-session"}},
                                                          {"xdg-screensaver", {"lock"}}};
  for (const auto& [program, args] : commands) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(3000)) continue;
    if (!p.waitForFinished(5000)) {
      p.kill();
      p.waitForFinished(1000);
      continue;
    }
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  }
  return false;
}

namespace {

// A folder no other user can put files into: a directory (not a link to one) owned
// by this user, writable by nobody else.
bool PrivateFolder(const QString& dir) {
  struct stat st {};
  if (dir.isEmpty() || ::lstat(dir.toLocal8Bit().constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

// The runtime folder, or else a cache folder of the user's own: a lock in a shared
// folder such as /tmp could be made first by another user, who would then keep the
// saver from starting.
QString LockFolder() {
  const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (PrivateFolder(run)) return run;
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + "/.cache";
  QDir().mkpath(cache);
  const QString dir = cache + "/brightfolio";
  ::mkdir(dir.toLocal8Bit().constData(), 0700);
  return PrivateFolder(dir) ? dir : QString();
}

}  // namespace

bool QtDesktop::AcquireInstanceLock(const std::string& name) {
  const QString dir = LockFolder();
  if (dir.isEmpty()) return true;  // no safe place for a lock: better a second saver than none
  QString base = QFileInfo(QString::fromStdString(name)).fileName();
  const QString path = QDir(dir).filePath(
      QString("brightfolio-%1-%2.lock").arg(::getuid()).arg(base.isEmpty() ? "saver" : base));
  int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

std::string QtDesktop::SettingsFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  QString dir = base + "/brightfolio/";
  QDir().mkpath(dir);
  return dir.toStdString();
}

std::string QtDesktop::SamplePictures() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path folder = program.parent_path();
  // A program run where the build put it shows the source tree's pictures; an
  // installed one those installed beside it.
  if (fs::equivalent(folder, BF_BUILD_PROGRAM_DIR, ec)) return BF_SOURCE_SAMPLES "/";
  return (folder / BF_SAMPLES_FROM_PROGRAM).lexically_normal().string() + "/";
}

}  // namespace bf::qt

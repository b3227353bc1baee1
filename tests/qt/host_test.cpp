// The real host's desktop services, offscreen.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "qt/saver/qt_host.h"
#include "support/virtual_host.h"

namespace bf::qt {
namespace {

TEST(QtHostTest, OneInstancePerProgramName) {
  test::TempDir dir;
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path()));
  QtDesktop first, second, test;
  EXPECT_TRUE(first.AcquireInstanceLock("brightfolio"));
  EXPECT_FALSE(second.AcquireInstanceLock("brightfolio"));
  // The settings dialog's Test run starts under another name.
  EXPECT_TRUE(test.AcquireInstanceLock("tovan1.exe"));
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(QtHostTest, TheLockGoesWithItsHolder) {
  test::TempDir dir;
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path()));
  {
    QtDesktop first;
    EXPECT_TRUE(first.AcquireInstanceLock("brightfolio"));
  }
  QtDesktop again;
  EXPECT_TRUE(again.AcquireInstanceLock("brightfolio"));
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(QtHostTest, WithoutARuntimeFolderTheLockLivesInTheUsersOwnCache) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string runtime;  // "" unset
  } cases[] = {
      {"no runtime folder", ""},
      {"a runtime folder others can write to", dir.path() + "shared"},
      {"a runtime folder that does not exist", dir.path() + "missing"},
  };
  std::filesystem::create_directory(dir.path() + "shared");
  std::filesystem::permissions(dir.path() + "shared", std::filesystem::perms::all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cache = dir.path() + "cache-" + std::to_string(&c - cases);
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache));
    if (c.runtime.empty()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(c.runtime));
    QtDesktop first, second;
    EXPECT_TRUE(first.AcquireInstanceLock("brightfolio"));
    EXPECT_FALSE(second.AcquireInstanceLock("brightfolio")) << "the lock holds";
    const auto folder = std::filesystem::path(cache) / "brightfolio";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const auto perms = std::filesystem::status(folder).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_FALSE(std::filesystem::exists(c.runtime + "/brightfolio-" + std::to_string(::getuid()) +
                                         "-brightfolio.lock"));
  }
  qunsetenv("XDG_CACHE_HOME");
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(QtHostTest, ALinkInPlaceOfTheLockIsNotFollowed) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() + "run");
  std::filesystem::permissions(dir.path() + "run", std::filesystem::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path() + "run"));
  const std::string target = dir.path() + "elsewhere";
  std::filesystem::create_symlink(target, dir.path() + "run/brightfolio-" +
                                              std::to_string(::getuid()) + "-brightfolio.lock");
  QtDesktop d;
  d.AcquireInstanceLock("brightfolio");
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(QtHostTest, SettingsFolderFollowsXdgConfigHomeAndIsMade) {
  test::TempDir dir;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path() + "cfg"));
  QtDesktop d;
  const std::string folder = d.SettingsFolder();
  EXPECT_EQ(folder, dir.path() + "cfg/brightfolio/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  qunsetenv("XDG_CONFIG_HOME");
}

// The tests run where the build puts its programs, so they find the source tree's
// samples, as the program run from the build does.
TEST(QtHostTest, ARunFromTheBuildFindsTheSourceTreesSamplePictures) {
  QtDesktop d;
  const std::string samples = d.SamplePictures();
  EXPECT_EQ(samples, std::string(BF_SOURCE_DIR) + "/samples/");
  EXPECT_TRUE(std::filesystem::is_regular_file(samples + "sunrise.jpg"));
}

TEST(QtHostTest, CursorCountHidesBelowZero) {
  QtDesktop d;
  EXPECT_EQ(d.ShowCursor(false), -1);
  EXPECT_EQ(d.ShowCursor(false), -2);
  EXPECT_EQ(d.ShowCursor(true), -1);
  EXPECT_EQ(d.ShowCursor(true), 0);
  EXPECT_EQ(d.ShowCursor(true), 1);
  EXPECT_EQ(d.ShowCursor(false), 0);
}

TEST(QtHostTest, LaunchPassesArgumentsAsTheyStandWithoutAShell) {
  test::TempDir dir;
  const std::string out = dir.path() + "args.txt", marker = dir.path() + "marker";
  const std::string script = dir.Write("record.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + out + "\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  QtDesktop d;
  QtLauncher l(d);
  ASSERT_TRUE(l.Start(script, {"tWSTNYLJ  2", "; touch " + marker, "$(touch " + marker + ")"}));
  std::string got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    QThread::msleep(20);
    std::ifstream in(out);
    std::getline(in, got);
  }
  EXPECT_EQ(got, "tWSTNYLJ  2|; touch " + marker + "|$(touch " + marker + ")|");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(l.Start(dir.path() + "missing-program", {}));
}

// Sets an environment variable for one scope, or unsets it (nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) qputenv(name, value);
    else qunsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) qputenv(name_, QByteArray::fromStdString(*old_));
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A compositor listening on its socket, as a Wayland session has one.
struct ListeningSocket {
  explicit ListeningSocket(const std::string& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0;
  }
  ~ListeningSocket() { ::close(fd); }
  int fd = -1;
  bool ok = false;
};

// Wayland is a compositor that answers on the socket the variables name, not the
// variables alone: those left behind in an X session name no socket, or a dead one.
TEST(QtHostTest, AWaylandSessionIsToldByItsDisplayOrItsSessionType) {
  test::TempDir run;
  ListeningSocket w0(run.path() + "wayland-0"), w1(run.path() + "wayland-1");
  ASSERT_TRUE(w0.ok && w1.ok);
  const std::string absolute = run.path() + "wayland-1";
  {  // a socket whose compositor is gone: the file stays, nobody listens
    ListeningSocket dead(run.path() + "wayland-dead");
  }
  struct Case {
    const char* waylandDisplay;  // nullptr: unset
    const char* sessionType;
    bool wayland;
  } cases[] = {
      {nullptr, nullptr, false},    {nullptr, "x11", false},    {"", "tty", false},
      {"wayland-1", nullptr, true}, {"wayland-0", "x11", true}, {nullptr, "wayland", true},
      {"", "Wayland", true},        {absolute.c_str(), nullptr, true},
      // Stale: no such socket, a socket nobody listens on, the session type alone.
      {"wayland-7", nullptr, false}, {"wayland-7", "wayland", false}, {"wayland-dead", "x11", false},
      {"/nonexistent/wayland-0", nullptr, false},
  };
  for (const bool withSocket0 : {true, false}) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.path().c_str());
    if (!withSocket0) ::unlink((run.path() + "wayland-0").c_str());
    for (const auto& c : cases) {
      ScopedEnv display("WAYLAND_DISPLAY", c.waylandDisplay), type("XDG_SESSION_TYPE", c.sessionType);
      // Without wayland-0, a session type alone names no compositor.
      const bool unnamed = !c.waylandDisplay || !*c.waylandDisplay;
      const bool wayland = c.wayland && (withSocket0 || !(unnamed || std::string(c.waylandDisplay) == "wayland-0"));
      QtDesktop d;
      EXPECT_EQ(d.WaylandSession(), wayland)
          << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " / "
          << (c.sessionType ? c.sessionType : "(unset)") << (withSocket0 ? "" : " (no wayland-0)");
    }
  }
}

TEST(QtHostTest, TheSessionIsLockedThroughLoginctlElseXdgScreensaver) {
  // Stand-ins first on PATH record how they were called, and fail where told.
  struct Case {
    const char* what;
    int loginctlStatus;  // -1: not there
    int xdgStatus;       // -1: not there
    bool locked;
    const char* calls;
  } cases[] = {
      {"loginctl locks", 0, 0, true, "loginctl lock-session|"},
      {"loginctl fails, xdg-screensaver locks", 1, 0, true,
       "loginctl lock-session|xdg-screensaver lock|"},
      {"no loginctl", -1, 0, true, "xdg-screensaver lock|"},
      {"both fail", 1, 3, false, "loginctl lock-session|xdg-screensaver lock|"},
      {"neither is there", -1, -1, false, ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string log = dir.path() + "calls.txt";
    auto standIn = [&](const char* name, int status) {
      if (status < 0) return;
      const std::string path = dir.Write(
          std::string("bin/") + name, "#!/bin/sh\nprintf '%s %s|' \"${0##*/}\" \"$*\" >> \"" +
                                          log + "\"\nexit " + std::to_string(status) + "\n");
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    std::filesystem::create_directories(dir.path() + "bin");
    standIn("loginctl", c.loginctlStatus);
    standIn("xdg-screensaver", c.xdgStatus);
    // Only the stand-ins' folder: the machine's own tools (which might lock the
    // session of whoever runs the tests) stay out.
    ScopedEnv path("PATH", (dir.path() + "bin").c_str());
    QtDesktop d;
    EXPECT_EQ(d.LockSession(), c.locked) << c.what;
    std::ifstream in(log);
    std::string calls;
    std::getline(in, calls);
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST(QtHostTest, ClockTexts) {
  QtClock c;
  EXPECT_TRUE(std::regex_match(c.DateText(), std::regex(R"(\d\d-\d\d-\d{4})"))) << c.DateText();
  EXPECT_TRUE(std::regex_match(c.TimeText(), std::regex(R"(\d\d:\d\d:\d\d)"))) << c.TimeText();
  const int64_t t0 = c.NowMicros();
  c.SleepMicros(2000);
  EXPECT_GE(c.NowMicros() - t0, 2000);
}

TEST(QtHostTest, TimersRunThroughThePumpAndWaitingBlocks) {
  QtClock clock;
  QtPump pump(clock);
  Timer t(pump.timers(), "t", 30);
  int ticks = 0;
  t.handler = [&] { ++ticks; };
  t.SetEnabled(true);
  const int64_t t0 = clock.NowMs();
  while (ticks < 3) pump.WaitForEvents();
  EXPECT_GE(clock.NowMs() - t0, 85);
  bool posted = false;
  pump.Post([&] { posted = true; });
  EXPECT_FALSE(posted);
  pump.Yield();
  EXPECT_TRUE(posted);
}

}  // namespace
}  // namespace bf::qt

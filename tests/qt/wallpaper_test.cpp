// The real host's wallpaper on GNOME-family desktops, offscreen: a fake gsettings on
// the path records what it is asked, one call per line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qt/desktop/qt_wallpaper.h"
#include "support/virtual_host.h"

namespace bf::qt {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

class FakeHelpers {
 public:
  // A program of that name on a path of its own, appending its arguments to a log.
  void Add(const std::string& name, const std::string& body = "") {
    const std::string path = dir.path() + "bin/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$@\" >> " << dir.path() << name
                        << ".log\necho >> " << dir.path() << name << ".log\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> Calls(const std::string& name) const {
    std::ifstream in(dir.path() + name + ".log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  test::TempDir dir;
  FakeHelpers() { std::filesystem::create_directory(dir.path() + "bin"); }
};

// A process of this user named xfconfd: the daemon, as far as the route can tell.
bool StartFakeXfconfd(const FakeHelpers& fake, QProcess& daemon) {
  std::filesystem::copy_file("/bin/sleep", fake.dir.path() + "xfconfd");
  daemon.start(QString::fromStdString(fake.dir.path() + "xfconfd"), {"30"});
  return daemon.waitForStarted();
}

TEST(QtWallpaperTest, GnomeGetsThePictureAndItsPlacementThroughGsettings) {
  FakeHelpers fake;
  fake.Add("gsettings");
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  ASSERT_EQ(QtWallpaper::Route(), WallpaperRoute::Gnome);

  // A name that needs escaping in a URI and quoting in GVariant text.
  const std::string bmp = fake.dir.path() + "my pics/it's/tovan_w.bmp";
  // GVariant text escapes the quote; the URI keeps it as it stands.
  const std::string uri = "file://" + fake.dir.path() + "my%20pics/it\\'s/tovan_w.bmp";
  const std::string s = "set|org.gnome.desktop.background|";
  QtWallpaper w;
  w.Set(bmp, false);
  w.Set(bmp, true);
  w.Clear();
  const std::vector<std::string> want = {
      s + "picture-options|'centered'|",  s + "picture-uri|'" + uri + "'|",
      s + "picture-uri-dark|'" + uri + "'|",
      s + "picture-options|'wallpaper'|", s + "picture-uri|'" + uri + "'|",
      s + "picture-uri-dark|'" + uri + "'|",
      s + "picture-uri|''|",              s + "picture-uri-dark|''|",
      s + "picture-options|'none'|",
  };
  EXPECT_EQ(fake.Calls("gsettings"), want);
}

TEST(QtWallpaperTest, QuotesAndBackslashesReachGsettingsAsTheyStand) {
  FakeHelpers fake;
  fake.Add("gsettings");
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  QtWallpaper w;
  // Not a shell: a name like this is one argument, never a command.
  w.Set(fake.dir.path() + "a'b\\c;$(touch x).bmp", false);
  const auto calls = fake.Calls("gsettings");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[1].find("picture-uri|'file://"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find("a\\'b%5Cc;$(touch%20x).bmp'|"), std::string::npos) << calls[1];
  EXPECT_FALSE(std::filesystem::exists(fake.dir.path() + "x"));
}

TEST(QtWallpaperTest, AHelperThatHangsIsGivenUpWithinTheTimeLimit) {
  FakeHelpers fake;
  fake.Add("gsettings", "/bin/sleep 30");
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  QtWallpaper w;
  w.timeLimitMs = 500;
  QElapsedTimer t;
  t.start();
  w.Set(fake.dir.path() + "tovan_w.bmp", false);
  EXPECT_LT(t.elapsed(), 3000) << "one request waits for its helpers at most the time limit";
  EXPECT_EQ(fake.Calls("gsettings").size(), 1u) << "no further helper once the time is up";
}

TEST(QtWallpaperTest, PlasmaGetsThePictureFromItsCommandAndThePlacementFromItsShell) {
  FakeHelpers fake;
  fake.Add("plasma-apply-wallpaperimage");
  fake.Add("dbus-send");
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
  ASSERT_EQ(QtWallpaper::Route(), WallpaperRoute::Plasma);
  const std::string bmp = fake.dir.path() + "tovan_w.bmp";
  QtWallpaper w;
  w.Set(bmp, false);
  w.Set(bmp, true);
  w.Clear();
  EXPECT_EQ(fake.Calls("plasma-apply-wallpaperimage"),
            (std::vector<std::string>{bmp + "|", bmp + "|"}));
  const auto scripts = fake.Calls("dbus-send");
  ASSERT_EQ(scripts.size(), 3u);
  // Qt's fill modes: 6 centred, 3 tiled; no picture is the plain colour plugin.
  EXPECT_NE(scripts[0].find("writeConfig('FillMode', 6)"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[1].find("writeConfig('FillMode', 3)"), std::string::npos) << scripts[1];
  EXPECT_NE(scripts[2].find("wallpaperPlugin = 'org.kde.color'"), std::string::npos) << scripts[2];
  for (const std::string& c : scripts)
    EXPECT_EQ(c.rfind("--session|--type=method_call|--dest=org.kde.plasmashell|", 0), 0u) << c;
}

TEST(QtWallpaperTest, XfceGetsThePictureOnEveryMonitorAndWorkspaceWhileItsDaemonRuns) {
  FakeHelpers fake;
  // The listing names two backdrops; everything else is recorded.
  fake.Add("xfconf-query",
           "[ \"$3\" = -l ] && printf '%s\\n' /backdrop/screen0/monitorA/workspace0/last-image "
           "/backdrop/screen0/monitorA/workspace0/image-style "
           "/backdrop/screen0/monitorB/workspace1/last-image");
  // Without its daemon Xfce's settings are not to be had: the root window. Another
  // xfconfd of this user may be up meanwhile (this test in another run on the machine,
  // a window test under xfwm4, a real Xfce session): the route is asked a few times,
  // and only a daemon that stays leaves the question open.
  {
    ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    bool root = false;
    for (int i = 0; i < 10 && !root; ++i) {
      root = QtWallpaper::Route() == WallpaperRoute::XRoot;
      if (!root) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!root) {
      ScopedEnv systemPath("PATH", "/usr/bin:/bin");
      EXPECT_EQ(std::system("pgrep -u \"$(id -u)\" -x xfconfd >/dev/null 2>&1"), 0)
          << "the Xfce route without an xfconfd running";
    }
  }
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
  QProcess daemon;
  ASSERT_TRUE(StartFakeXfconfd(fake, daemon));
  EXPECT_EQ(QtWallpaper::Route(), WallpaperRoute::Xfce);
  const std::string bmp = fake.dir.path() + "tovan_w.bmp";
  QtWallpaper w;
  w.Set(bmp, true);
  w.Clear();
  daemon.kill();
  daemon.waitForFinished();
  const std::string c = "-c|xfce4-desktop|-p|";
  const std::string a = "/backdrop/screen0/monitorA/workspace0/";
  const std::string b = "/backdrop/screen0/monitorB/workspace1/";
  EXPECT_EQ(fake.Calls("xfconf-query"),
            (std::vector<std::string>{
                "-c|xfce4-desktop|-l|",
                c + a + "last-image|-n|-t|string|-s|" + bmp + "|",
                c + a + "image-style|-n|-t|int|-s|2|",
                c + b + "last-image|-n|-t|string|-s|" + bmp + "|",
                c + b + "image-style|-n|-t|int|-s|2|",
                "-c|xfce4-desktop|-l|",
                c + a + "image-style|-n|-t|int|-s|0|",
                c + b + "image-style|-n|-t|int|-s|0|",
            }));
}

// With a settings folder to keep it in, what the desktop showed before comes back on
// Clear: every key that was read, as it was read.
TEST(QtWallpaperTest, XfceAndPlasmaGetTheirOwnPictureBackOnClear) {
  {
    FakeHelpers fake;
    fake.Add("xfconf-query",
             "[ \"$3\" = -l ] && printf '%s\\n' /backdrop/screen0/monitorA/workspace0/last-image\n"
             "[ $# = 4 ] && case $4 in */last-image) echo /home/u/own.jpg;; */image-style) echo 5;; esac\n"
             "exit 0");
    ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    QProcess daemon;
    ASSERT_TRUE(StartFakeXfconfd(fake, daemon));
    ASSERT_EQ(QtWallpaper::Route(), WallpaperRoute::Xfce);
    QtWallpaper w;
    w.KeepDesktopIn(fake.dir.path());
    w.Set(fake.dir.path() + "tovan_w.bmp", false);
    w.Clear();
    daemon.kill();
    daemon.waitForFinished();
    const auto calls = fake.Calls("xfconf-query");
    ASSERT_GE(calls.size(), 2u);
    const std::string a = "-c|xfce4-desktop|-p|/backdrop/screen0/monitorA/workspace0/";
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{a + "image-style|-n|-t|int|-s|5|",
                                        a + "last-image|-n|-t|string|-s|/home/u/own.jpg|"}));
    struct stat st {};
    ASSERT_EQ(::stat((fake.dir.path() + "tovan_desktop.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  {
    FakeHelpers fake;
    fake.Add("plasma-apply-wallpaperimage");
    fake.Add("dbus-send", "[ \"$1\" = --print-reply=literal ] && printf '   org.kde.image\\tfile:///own.jpg\\t2\\n'\nexit 0");
    ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    QtWallpaper w;
    w.KeepDesktopIn(fake.dir.path());
    w.Set(fake.dir.path() + "tovan_w.bmp", false);
    w.Clear();
    const auto scripts = fake.Calls("dbus-send");
    ASSERT_FALSE(scripts.empty());
    const std::string& last = scripts.back();
    EXPECT_NE(last.find("wallpaperPlugin = \"org.kde.image\""), std::string::npos) << last;
    EXPECT_NE(last.find("writeConfig('Image', \"file:///own.jpg\")"), std::string::npos) << last;
    EXPECT_NE(last.find("writeConfig('FillMode', \"2\")"), std::string::npos) << last;
  }
}

TEST(QtWallpaperTest, TheRouteFollowsTheDesktopAndTheHelpersAtHand) {
  FakeHelpers fake;
  ScopedEnv path("PATH", QByteArray::fromStdString(fake.dir.path() + "bin"));
  struct Case {
    const char* desktop;
    std::vector<std::string> helpers;
    WallpaperRoute want;
  } cases[] = {
      {"GNOME", {}, WallpaperRoute::XRoot},  // no gsettings: the root window
      {"GNOME", {"gsettings"}, WallpaperRoute::Gnome},
      {"X-Cinnamon", {"gsettings"}, WallpaperRoute::Cinnamon},
      {"MATE", {"gsettings"}, WallpaperRoute::Mate},
      {"KDE", {"gsettings"}, WallpaperRoute::XRoot},  // no plasma-apply-wallpaperimage
      {"KDE", {"plasma-apply-wallpaperimage"}, WallpaperRoute::Plasma},
      {"", {"gsettings", "plasma-apply-wallpaperimage"}, WallpaperRoute::XRoot},
  };
  // (Xfce, which also needs its daemon, in the test above: a daemon started there
  // would show here.)
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " with " + std::to_string(c.helpers.size()) + " helpers");
    std::filesystem::remove_all(fake.dir.path() + "bin");
    std::filesystem::create_directory(fake.dir.path() + "bin");
    for (const std::string& h : c.helpers) fake.Add(h);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    EXPECT_EQ(QtWallpaper::Route(), c.want);
  }
}

}  // namespace
}  // namespace bf::qt

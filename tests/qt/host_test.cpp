// The real host's desktop services, offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/qt/qt_host.h"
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

TEST(QtHostTest, SettingsFolderFollowsXdgConfigHomeAndIsMade) {
  test::TempDir dir;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path() + "cfg"));
  QtDesktop d;
  const std::string folder = d.SettingsFolder();
  EXPECT_EQ(folder, dir.path() + "cfg/brightfolio/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  qunsetenv("XDG_CONFIG_HOME");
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

// Start-up and mode dispatch on the virtual host.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/data_file.h"
#include "startup/startup.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

TEST(StartupTest, CommandLineChoosesTheMode) {
  struct Case {
    const char* args;
    bool saver;
  } cases[] = {{"", true},          {"/s", true},    {"/S", true},  {"/c", false},
               {"/C", false},       {"/p 1234", false}, {"/a", false}, {"/c:4711", false},
               {"/s extra", false}, {"-s", false}};
  for (const auto& c : cases) {
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.Configure(EffectKeys({1}));
    h.Start(c.args);
    EXPECT_EQ(h.host.window.opens, c.saver ? 1 : 0) << "'" << c.args << "'";
    EXPECT_EQ(h.dialogs.optionsOpened, c.saver ? 0 : 1) << "'" << c.args << "'";
    EXPECT_EQ(h.saver->Finished(), !c.saver) << "'" << c.args << "'";
    EXPECT_EQ(h.host.desktop.cursorCount, 0);
  }
}

// Only "--help" or "--version" alone print; whatever else a host passes, even close
// to them, takes the usual path (the table above).
TEST(StartupTest, HelpAndVersionAloneAreTheProgramsInformation) {
  struct Case {
    std::vector<std::string> args;
    InfoSwitch info;
  } cases[] = {{{"--help"}, InfoSwitch::Help},          {{"--version"}, InfoSwitch::Version},
               {{}, InfoSwitch::None},                  {{"/s"}, InfoSwitch::None},
               {{"/c"}, InfoSwitch::None},              {{"--HELP"}, InfoSwitch::None},
               {{"-h"}, InfoSwitch::None},              {{"-help"}, InfoSwitch::None},
               {{"--help", "/s"}, InfoSwitch::None},    {{"/c", "--version"}, InfoSwitch::None},
               {{"--version "}, InfoSwitch::None},      {{"--root"}, InfoSwitch::None}};
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    EXPECT_EQ(ParseInfoSwitch(c.args), c.info) << shown;
  }
  EXPECT_EQ(InfoText(InfoSwitch::Version), "brightfolio 3.5c\n");
  EXPECT_EQ(InfoText(InfoSwitch::None), "");
  // The usage names every form of the command line, the hosts and the settings folder.
  const std::string help = InfoText(InfoSwitch::Help);
  for (const char* want : {"Usage: brightfolio", "/s", "/c", "--root", "--window-id ID", "--help",
                           "--version", "xss-lock -- brightfolio /s",
                           "xautolock -locker 'brightfolio /s'", "XScreenSaver",
                           "$XDG_CONFIG_HOME/brightfolio/", "tovan.INI", "brightfolio(1)"})
    EXPECT_NE(help.find(want), std::string::npos) << want;
}

TEST(StartupTest, SaverModeOpensABlackTopmostWindowAndHidesThePointer) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.Start("/s");
  EXPECT_TRUE(h.host.desktop.topmost);
  ASSERT_NE(h.host.window.scene(), nullptr);
  EXPECT_EQ(h.host.window.scene()->form1.width(), 640);
  int cursorDuringRun = 99;
  h.host.pump.At(h.NowMs() + 500, [&] {
    cursorDuringRun = h.host.desktop.cursorCount;
    h.host.window.Click(InputTarget::Form1);
  });
  h.RunUntilFinished();
  EXPECT_EQ(cursorDuringRun, -1);
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
  EXPECT_FALSE(h.host.window.IsOpen());
}

TEST(StartupTest, CursorCountIsRestoredWhateverItWasBefore) {
  for (int before : {-3, 0, 2}) {
    SaverHarness h;
    h.host.desktop.cursorCount = before;
    h.AddPicture("A.BMP", 64, 48);
    h.Configure(EffectKeys({1}));
    h.Start("/s");
    h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Key(InputTarget::Form1); });
    h.RunUntilFinished();
    EXPECT_EQ(h.host.desktop.cursorCount, before);
  }
}

TEST(StartupTest, OneSaverAndOneSettingsWindowAtATimeButASaverBesideSettings) {
  // An idle watcher starts the saver whatever the user left open: a settings window
  // must not keep the screen from locking.
  const std::string saverLock = "brightfolio", settingsLock = saverLock + kSettingsLockSuffix;
  struct Case {
    std::set<std::string> running;  // locks other instances hold
    const char* args;
    bool runs;
  } cases[] = {
      {{}, "/s", true},
      {{}, "/c", true},
      {{saverLock}, "/s", false},
      {{saverLock}, "", false},
      {{saverLock}, "/c", true},
      {{saverLock}, "/p 1234", true},
      {{settingsLock}, "/s", true},
      {{settingsLock}, "", true},
      {{settingsLock}, "/c", false},
      {{settingsLock}, "/a", false},
      {{saverLock, settingsLock}, "/s", false},
      {{saverLock, settingsLock}, "/c", false},
  };
  for (const auto& c : cases) {
    std::string what = std::string("'") + c.args + "' beside";
    for (const auto& l : c.running) what += " " + l;
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.host.desktop.locksHeldElsewhere = c.running;
    h.Configure(EffectKeys({1}));
    h.Start(c.args);
    const bool saver = std::string(c.args).empty() || std::string(c.args) == "/s";
    EXPECT_EQ(h.host.window.opens, c.runs && saver ? 1 : 0) << what;
    EXPECT_EQ(h.dialogs.optionsOpened, c.runs && !saver ? 1 : 0) << what;
    if (c.runs) {
      EXPECT_EQ(h.host.desktop.locksTaken, (std::set<std::string>{saver ? saverLock : settingsLock}))
          << what;
    } else {
      EXPECT_TRUE(h.saver->Finished()) << what;
      EXPECT_TRUE(h.host.desktop.locksTaken.empty()) << what;
    }
  }
}

// Writes killed in an earlier run left temporary files beside the settings: any start
// removes them, in either mode, and keeps every other file.
TEST(StartupTest, StartRemovesWhatKilledWritesLeft) {
  for (const char* args : {"/s", "/c"}) {
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.Configure(EffectKeys({1}));
    const std::vector<std::string> stale = {"tovan.INI.tmp-a1B2c3", "tovan.dat.tmp-XyZ123",
                                            "tovanini.tmp.tmp-000000", "win.ini.tmp-qwerty"};
    for (const std::string& name : stale) h.host.dir.Write("config/" + name, "half a file");
    h.host.dir.Write("config/notes.tmp-abcdef", "mine");
    h.Start(args);
    for (const std::string& name : stale)
      EXPECT_FALSE(h.host.files.Exists(h.host.SettingsDir() + name)) << name << " " << args;
    EXPECT_EQ(h.host.dir.Read("config/notes.tmp-abcdef"), "mine");
    EXPECT_TRUE(h.host.files.Exists(h.host.SettingsDir() + "tovan.INI"));
  }
}

TEST(StartupTest, ShortDisplayTimesBecomeTwoSecondsWithoutTouchingTheFile) {
  // Below the least, at it and above it.
  struct Case {
    const char* stored;
    int32_t intervalMs;
  } cases[] = {{"0", 2000}, {"1", 2000}, {"-4", 2000}, {"2", 2000}, {"3", 3000}};
  for (const auto& [stored, intervalMs] : cases) {
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.AddPicture("B.BMP", 64, 48, 2);
    h.Configure(EffectKeys({1}) + "DelayOption=" + stored + "\n");
    const std::string before = h.host.dir.Read("config/tovan.INI");
    h.Start("/s");
    int32_t interval = 0;
    h.host.pump.At(h.NowMs() + 100, [&] {
      interval = h.saver->timers().slideshow.interval();
      h.host.window.Click(InputTarget::Form1);
    });
    h.RunUntilFinished();
    EXPECT_EQ(interval, intervalMs) << stored;
    EXPECT_EQ(h.host.dir.Read("config/tovan.INI"), before);
  }
}

TEST(StartupTest, EffectTimersFollowTheTransitionSpeed) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}) + "DelayFactor=7\n");
  h.Start("/s");
  const WindowTimers& t = h.saver->timers();
  for (const Timer* frames :
       {&t.flyingTick, &t.cornerZoomIn, &t.cornerZoomOut, &t.zoomIn, &t.zoomOut})
    EXPECT_EQ(frames->interval(), 140) << frames->name();
  EXPECT_EQ(h.saver->timers().floatTick.interval(), 500);
}

TEST(StartupTest, ScreenWidthTable) {
  struct Case {
    int width, growth, depth;
  } cases[] = {{800, 4, 175}, {1024, 3, 125}, {1280, 8, 225}, {1152, 2, 150},
               {640, 2, 150}, {1920, 2, 150}, {3840, 2, 150}};
  for (const auto& c : cases) {
    SaverHarness h;
    h.host.desktop.screen.widthPx = c.width;
    h.Configure(EffectKeys({1}));
    h.Start("/s");
    EXPECT_EQ(h.saver->window().GrowthPercent, c.growth) << c.width;
    EXPECT_EQ(h.saver->window().DepthDivisor, c.depth) << c.width;
  }
}

TEST(StartupTest, ProtectedRunStartsAndEndsTheKeyBlockerWhenOneIsThere) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.WriteRecord("secret", 1);
  h.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
  h.dialogs.onPasswordCheck = [&] { h.dialogs.AcceptPassword(); };
  h.Start("/s");
  ASSERT_EQ(h.host.launcher.launches.size(), 1u);
  EXPECT_EQ(h.host.launcher.launches[0].program, h.host.SettingsDir() + "riz232.exe");
  EXPECT_EQ(h.host.launcher.launches[0].args, (std::vector<std::string>{"tWSTNYLJ  2"}));
  h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Key(InputTarget::Form1); });
  h.RunUntilFinished();
  EXPECT_EQ(h.dialogs.passwordChecks, 1);
  ASSERT_EQ(h.host.launcher.launches.size(), 2u);
  EXPECT_EQ(h.host.launcher.launches[1].args, (std::vector<std::string>{"hUJVGLRV  6"}));
  EXPECT_FALSE(h.host.desktop.grabbed);
}

TEST(StartupTest, NoKeyBlockerMeansNothingIsStarted) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.WriteRecord("secret", 1);
  h.Start("/s");
  EXPECT_TRUE(h.saver->window().BlockedKeys);
  EXPECT_TRUE(h.host.launcher.launches.empty());
}

TEST(StartupTest, Nt4FlagForcesProtectionOff) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}) + "NT4_Flag=-1\n");
  h.WriteRecord("secret", 1);
  h.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
  h.Start("/s");
  h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Key(InputTarget::Form1); });
  h.RunUntilFinished();
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
  EXPECT_TRUE(h.host.launcher.launches.empty());
}

TEST(StartupTest, ProtectionWithoutTheInputGrabSaysSoAndDoesNotPretend) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.WriteRecord("secret", 1);
  h.host.desktop.grabAvailable = false;
  h.Start("/s");
  h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Key(InputTarget::Form1); });
  h.RunUntilFinished();
  ASSERT_EQ(h.host.messages.shown.size(), 1u);
  EXPECT_NE(h.host.messages.shown[0].text.find("another program holds the keyboard"),
            std::string::npos);
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
}

TEST(StartupTest, InAWaylandSessionTheDesktopsLockTakesThePasswordsPlace) {
  // The X grab holds nothing there: the run says so, ends as an unprotected one and
  // locks the session through the desktop however it ends.
  const char* kSaid = "Password protection cannot hold the keyboard in this session";
  enum End { Key, Terminate, NoFiles, Host };
  struct Case {
    const char* what;
    bool wayland;
    int16_t passProt;
    const char* args = "/s";
    End end = Key;
    std::string extra = "";  // [tovan] lines
    bool lockWorks = true;
    bool locks = false, says = false;
  } cases[] = {
      {"protected, ended by a key", true, 1, "/s", Key, "", true, true, true},
      {"protected, ended by the host's signal", true, 1, "/s", Terminate, "", true, true, true},
      {"protected, an empty folder", true, 1, "/s", NoFiles, "", true, true, false},
      {"protected, the desktop cannot lock", true, 1, "/s", Key, "", false, true, true},
      {"unprotected", true, 0, "/s", Key},
      {"protection off by the NT4 flag", true, 1, "/s", Key, "NT4_Flag=-1\n"},
      {"protected, inside a host's window", true, 1, "--root", Host},
      {"protected, on X", false, 1, "/s", Key},
  };
  for (const auto& c : cases) {
    SaverHarness h;
    if (c.end != NoFiles) h.AddPicture("A.BMP", 64, 48);
    else h.host.dir.Write("images/notes.txt", "x");
    h.Configure(EffectKeys({1}) + "DelayOption=2\n" + c.extra);
    h.WriteRecord("secret", c.passProt);
    h.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
    h.host.desktop.wayland = c.wayland;
    h.host.desktop.sessionLockWorks = c.lockWorks;
    if (c.end == Host) h.host.window.hostWindow = Size{320, 200};
    h.dialogs.onPasswordCheck = [&] { h.dialogs.AcceptPassword(); };
    bool showingUnderTheBox = false;
    h.host.messages.whileOpen = [&] {
      if (h.host.messages.shown.back().text.find(kSaid) == 0)
        showingUnderTheBox = h.host.window.scene()->shownPicture.visible &&
                             h.saver->timers().slideshow.enabled();
    };
    h.Start(c.args);
    h.host.pump.At(h.NowMs() + 3500, [&] {
      if (c.end == Key) h.host.window.Key(InputTarget::Form1);
      if (c.end == Terminate || c.end == Host) h.saver->Terminate();
    });
    EXPECT_NO_THROW(h.RunUntilFinished(h.NowMs() + 60000)) << c.what;
    const auto said = h.host.messages.Texts();
    const bool saidIt = std::any_of(said.begin(), said.end(),
                                    [&](const std::string& t) { return t.find(kSaid) == 0; });
    EXPECT_EQ(saidIt, c.says) << c.what;
    EXPECT_EQ(showingUnderTheBox, c.says) << c.what << ": said, and the pictures run under the box";
    EXPECT_EQ(h.host.desktop.sessionLocks, c.locks ? 1 : 0) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "The desktop's lock could not be started: the screen is not locked."),
              c.locks && !c.lockWorks ? 1 : 0)
        << c.what;
    if (c.wayland) {
      EXPECT_EQ(h.dialogs.passwordChecks, 0) << c.what;
      EXPECT_EQ(h.host.desktop.grabRequests, 0) << c.what;
      EXPECT_TRUE(h.host.launcher.launches.empty()) << c.what << ": a key blocker protects nothing";
    } else {
      EXPECT_EQ(h.dialogs.passwordChecks, 1) << c.what;
    }
    const std::string stored = h.host.dir.Read("config/tovan.dat");
    EXPECT_EQ(DataFile::Decode({stored.begin(), stored.end()}).PassProt, c.passProt)
        << c.what << ": the stored protection is left alone";
  }
}

TEST(StartupTest, InAWaylandSessionTheSettingsAndASecondSaverKeepProtectionAsItIs) {
  for (const char* args : {"/c", "/s"}) {
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.Configure(EffectKeys({1}));
    h.WriteRecord("secret", 1);
    h.host.desktop.wayland = true;
    if (std::string(args) == "/s") h.host.desktop.locksHeldElsewhere.insert("brightfolio");
    h.Start(args);
    EXPECT_EQ(h.saver->data().PassProt, 1) << args << ": the settings show protection on";
    EXPECT_FALSE(h.saver->window().DesktopLocks) << args;
    h.RunUntilFinished();
    EXPECT_EQ(h.host.desktop.sessionLocks, 0) << args;
    EXPECT_TRUE(h.host.messages.shown.empty()) << args;
  }
}

TEST(StartupTest, SeedComesFromDateAndTime) {
  SaverHarness h;
  h.host.clock.date = "12-22-2026";
  h.host.clock.time = "02:07:12";
  h.Configure(EffectKeys({1}));
  h.Start("/c");
  RandomGenerator expected;
  expected.SeedRandom("12-22-202602:07:12");
  RandomGenerator rng = h.saver->rng();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rng.NextRandom(), expected.NextRandom());
}

TEST(StartupTest, SecondPaintDoesNotStartASecondSlideshow) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.Start("/s");
  h.host.pump.At(h.NowMs() + 300, [&] { h.host.window.Expose(); });
  h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Click(InputTarget::Form1); });
  h.RunUntilFinished();
  EXPECT_EQ(h.host.imaging.loads.size(), 1u);
}

TEST(StartupTest, TerminationEndsTheRunTheOrderlyWay) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.WriteRecord("secret", 1);
  h.Start("/s");
  h.host.pump.At(h.NowMs() + 700, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
  EXPECT_FALSE(h.host.desktop.grabbed);
}

}  // namespace
}  // namespace bf::test

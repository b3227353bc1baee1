// A protected run in two processes, as start-up and the slideshow see it: which runs
// start-up hands over to the guard and how early, that nothing shows when it cannot, and what
// a slideshow drawing for a guard tells it.
#include <gtest/gtest.h>

#include "settings/data_file.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

TEST(GuardedRunTest, OnlyAProtectedSaverRunOfItsOwnIsHandedOver) {
  struct Case {
    const char* what;
    const char* commandLine;
    int16_t passProt;
    bool nt4, hosted, handedOver;
  } cases[] = {
      {"protected saver run", "/s", 1, false, false, true},
      {"protected, empty command line", "", 1, false, false, true},
      {"unprotected: one process, nothing to guard", "/s", 0, false, false, false},
      {"NT4_Flag switches protection off", "/s", 1, true, false, false},
      {"a host's window: the host locks", "", 1, false, true, false},
      {"settings dialog", "/c", 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.Configure(EffectKeys({1}) + (c.nt4 ? "NT4_Flag=-1\n" : ""));
    h.WriteRecord("secret", c.passProt);
    if (c.hosted) h.host.window.hostWindow = Size{320, 200};
    h.host.platform.handover = &h.host.handover;
    h.Start(c.commandLine);
    EXPECT_EQ(h.host.handover.starts.size(), c.handedOver ? 1u : 0u);
    h.saver->Terminate();
    h.RunUntilFinished();
  }
}

TEST(GuardedRunTest, TheHandOverComesBeforeAnyPictureWallpaperBlockerOrWindow) {
  SaverHarness h;
  h.host.clock.date = "12-22-2026";
  h.AddPicture("A.BMP", 320, 240);
  h.Configure(EffectKeys({1}) + "WPCreateType= 1\n");
  h.WriteRecord("s3cret", 1);
  h.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
  h.host.platform.handover = &h.host.handover;
  h.host.handover.takes = true;
  size_t loads = 99, wallpapers = 99, launches = 99;
  int opens = 99;
  h.host.handover.onHandOver = [&] {
    loads = h.host.imaging.loads.size();
    wallpapers = h.host.wallpaper.calls.size();
    launches = h.host.launcher.launches.size();
    opens = h.host.window.opens;
  };
  EXPECT_THROW(h.Start("/s"), HandedOver);
  ASSERT_EQ(h.host.handover.starts.size(), 1u);
  EXPECT_EQ(h.host.handover.starts[0].password, "s3cret");
  EXPECT_EQ(h.host.handover.starts[0].settingsDir, h.host.SettingsDir());
  // The daily wallpaper decodes a picture: that is the slideshow's to do.
  EXPECT_EQ(loads, 0u);
  EXPECT_EQ(wallpapers, 0u);
  // The guard starts the key blocker and ends it.
  EXPECT_EQ(launches, 0u);
  EXPECT_EQ(opens, 0);
}

TEST(GuardedRunTest, TheGuardIsToldToAskForTheLoginPasswordWhenChosen) {
  for (const bool login : {false, true}) {
    SaverHarness h;
    h.AddPicture("A.BMP", 320, 240);
    h.Configure(EffectKeys({1}) + (login ? "UseLoginPassword= 1\n" : ""));
    h.WriteRecord(login ? "" : "s3cret", 1);
    h.host.platform.handover = &h.host.handover;
    h.host.handover.takes = true;
    EXPECT_THROW(h.Start("/s"), HandedOver) << login;
    ASSERT_EQ(h.host.handover.starts.size(), 1u);
    EXPECT_EQ(h.host.handover.starts[0].loginPassword, login);
    EXPECT_EQ(h.host.handover.starts[0].password, login ? "" : "s3cret");
  }
}

// The hand-over returns only when no guard could hold the run (the host tries the
// guard, the program's guard role, then the guard's code in this process): the run
// is not shown, rather than locked a second way here.
TEST(GuardedRunTest, WithoutAGuardTheRunIsNotShownUnlocked) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.WriteRecord("secret", 1);
  h.host.platform.handover = &h.host.handover;  // and it fails
  h.dialogs.onPasswordCheck = [&] { h.dialogs.AcceptPassword(); };
  h.Start("/s");
  ASSERT_EQ(h.host.handover.starts.size(), 1u);
  h.RunUntilFinished(10'000);
  EXPECT_TRUE(h.saver->Finished());
  EXPECT_EQ(h.host.window.opens, 0);
  EXPECT_EQ(h.host.imaging.loads.size(), 0u);
  EXPECT_EQ(h.host.wallpaper.calls.size(), 0u);
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
  EXPECT_FALSE(h.host.desktop.grabbed);
}

// A slideshow drawing inside the guard's window, as the guard starts it.
struct GuardedSlideshow {
  explicit GuardedSlideshow(int16_t firstPosition) {
    for (const char* n : {"A.BMP", "B.BMP", "C.BMP", "D.BMP"}) h.AddPicture(n, 100, 80);
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    h.host.window.hostWindow = Size{640, 480};
    h.host.platform.guardReports = &h.host.guardReports;
    h.host.guardReports.firstPosition = firstPosition;
  }
  // The pictures loaded over the given seconds.
  std::vector<std::string> Run(int seconds) {
    h.Start("");
    h.host.pump.At(h.NowMs() + seconds * 1000, [this] { h.saver->Terminate(); });
    h.RunUntilFinished();
    std::vector<std::string> names;
    for (const std::string& p : h.host.imaging.loads) names.push_back(p.substr(p.rfind('/') + 1));
    return names;
  }
  SaverHarness h;
};

TEST(GuardedRunTest, ASlideshowTellsWhereItStandsAndPicksUpAfterTheLastOne) {
  struct Case {
    int16_t first;
    std::vector<std::string> shown;
    std::vector<int16_t> positions;
  } cases[] = {
      {0, {"A.BMP", "B.BMP", "C.BMP"}, {1, 2, 3}},
      {2, {"C.BMP", "D.BMP", "A.BMP"}, {3, 4, 1}},
      // Past the end (the folder lost pictures since): from the start.
      {9, {"A.BMP", "B.BMP", "C.BMP"}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    GuardedSlideshow s(c.first);
    EXPECT_EQ(s.Run(5), c.shown);
    EXPECT_EQ(s.h.host.guardReports.positions, c.positions);
  }
}

TEST(GuardedRunTest, EveryMoveOfThePictureIsTold) {
  // One per change, whether or not the picture's place changed.
  GuardedSlideshow s(0);
  const auto names = s.Run(5);
  EXPECT_EQ(s.h.host.guardReports.movings, int(names.size()));
  // A resize of the guard's window moves it too.
  GuardedSlideshow r(0);
  r.h.Start("");
  r.h.host.pump.At(r.h.NowMs() + 500, [&] { r.h.host.window.Resize(800, 600); });
  r.h.host.pump.At(r.h.NowMs() + 1500, [&] { r.h.saver->Terminate(); });
  r.h.RunUntilFinished();
  EXPECT_EQ(r.h.host.guardReports.movings, 2);
}

}  // namespace
}  // namespace bf::test

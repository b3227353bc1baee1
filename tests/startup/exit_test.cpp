// What ends a run, on the virtual host.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/saver_harness.h"

namespace bf::test {
namespace {

struct ExitRun {
  void StartRun(bool protectedRun = false) {
    h.AddPicture("A.BMP", 100, 80);
    h.AddPicture("B.BMP", 100, 80, 2);
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    if (protectedRun) {
      h.WriteRecord("secret", 1);
    }
    h.Start("/s");
    t0 = h.NowMs();
  }
  // Plays the given events at 100 ms spacing after the first picture, then stops the
  // run 1 s later if nothing else ended it; returns when the run ended.
  int64_t Play(std::vector<std::function<void()>> events) {
    int64_t t = t0 + 500;
    for (auto& e : events) {
      h.host.pump.At(t, e);
      t += 100;
    }
    h.host.pump.At(t + 1000, [this] {
      stoppedByTest = !h.saver->run().ExitRequested;
      h.saver->Terminate();
    });
    h.RunUntilFinished();
    return h.NowMs();
  }
  std::function<void()> Move(InputTarget t, double x, double y) {
    return [this, t, x, y] { h.host.window.MoveMouse(t, x, y); };
  }
  SaverHarness h;
  int64_t t0 = 0;
  bool stoppedByTest = false;
};

struct ExitTest : ::testing::Test, ExitRun {};

TEST_F(ExitTest, PointerRules) {
  struct Case {
    const char* what;
    std::vector<std::tuple<InputTarget, double, double>> moves;
    bool ends;
  } cases[] = {
      {"first report only records", {{InputTarget::Form1, 300, 300}}, false},
      {"second report elsewhere ends", {{InputTarget::Form1, 300, 300}, {InputTarget::Form1, 600, 300}}, true},
      {"one unit is enough", {{InputTarget::Form1, 300, 300}, {InputTarget::Form1, 301, 300}}, true},
      {"same place does nothing", {{InputTarget::Form1, 300, 300}, {InputTarget::Form1, 300, 300}}, false},
      {"rounding to units", {{InputTarget::Form1, 300.2, 300}, {InputTarget::Form1, 299.8, 300}}, false},
      {"resting at (0, 0) keeps recording",
       {{InputTarget::Form1, 0, 0}, {InputTarget::Form1, 0, 0}, {InputTarget::Form1, 0, 0}}, false},
      {"from (0, 0) the next report only records",
       {{InputTarget::Form1, 0, 0}, {InputTarget::Form1, 15, 0}}, false},
      {"window and picture keep their own positions",
       {{InputTarget::Form1, 300, 300}, {InputTarget::Picture2, 10, 10}}, false},
      {"picture first report after the change only records",
       {{InputTarget::Picture2, 10, 10}, {InputTarget::Picture2, 10, 10}}, false},
      {"picture movement ends", {{InputTarget::Picture2, 10, 10}, {InputTarget::Picture2, 11, 10}}, true},
  };
  for (const auto& c : cases) {
    ExitRun f;
    f.StartRun();
    std::vector<std::function<void()>> ev;
    for (auto [t, x, y] : c.moves) ev.push_back(f.Move(t, x, y));
    f.Play(ev);
    EXPECT_EQ(!f.stoppedByTest, c.ends) << c.what;
    EXPECT_EQ(f.h.host.desktop.cursorCount, 0) << c.what;
  }
}

TEST_F(ExitTest, StillPointerOverAMovedPictureDoesNotEndTheRun) {
  StartRun();
  // The pointer rests over the picture; every change moves the picture under it and
  // the host reports a movement at the pointer's (new) picture position.
  for (int i = 0; i < 4; ++i) {
    h.host.pump.At(t0 + 500 + 2000 * i, [this, i] { h.host.window.MoveMouse(InputTarget::Picture2, 20 + i, 20); });
  }
  h.host.pump.At(t0 + 8000, [this] {
    stoppedByTest = !h.saver->run().ExitRequested;
    h.saver->Terminate();
  });
  h.RunUntilFinished();
  EXPECT_TRUE(stoppedByTest);
  EXPECT_GE(h.host.imaging.loads.size(), 4u);
}

TEST_F(ExitTest, ClicksAndKeysEndIt) {
  for (auto target : {InputTarget::Form1, InputTarget::Picture2}) {
    for (bool key : {false, true}) {
      ExitRun f;
      f.StartRun();
      f.Play({[&f, target, key] { key ? f.h.host.window.Key(target) : f.h.host.window.Click(target); }});
      EXPECT_FALSE(f.stoppedByTest);
    }
  }
}

// Activity is a click, a key or a movement: turns of the wheel under a still pointer,
// over the window or the picture, neither end the run nor open the password check;
// a click after them still does.
TEST_F(ExitTest, TheWheelIsNoActivity) {
  for (bool protectedRun : {false, true}) {
    SCOPED_TRACE(protectedRun ? "protected" : "unprotected");
    ExitRun f;
    f.StartRun(protectedRun);
    auto wheel = [&f](InputTarget t) { return [&f, t] { f.h.host.window.Wheel(t); }; };
    f.Play({f.Move(InputTarget::Form1, 300, 300), wheel(InputTarget::Form1), wheel(InputTarget::Form1),
            wheel(InputTarget::Picture2), wheel(InputTarget::Picture2)});
    EXPECT_TRUE(f.stoppedByTest);
    EXPECT_EQ(f.h.dialogs.passwordChecks, 0);

    ExitRun g;
    g.StartRun(protectedRun);
    g.Play({[&g] { g.h.host.window.Wheel(InputTarget::Form1); },
            [&g] { g.h.host.window.Click(InputTarget::Form1); }});
    EXPECT_EQ(g.stoppedByTest, protectedRun);
    EXPECT_EQ(g.h.dialogs.passwordChecks, protectedRun ? 1 : 0);
  }
}

TEST_F(ExitTest, EndsWithinOneCycleOfTheRequest) {
  StartRun();
  const int64_t end = Play({[this] { h.host.window.Click(InputTarget::Form1); }});
  EXPECT_LE(end - (t0 + 500), 10);  // the shutdown timer ticks after 1 ms
}

TEST_F(ExitTest, ProtectionOpensTheCheckAndCancelGoesOn) {
  StartRun(true);
  Play({Move(InputTarget::Form1, 300, 300), Move(InputTarget::Form1, 400, 300),
        // cancelled: the position was forgotten, so this only records
        Move(InputTarget::Form1, 500, 300), Move(InputTarget::Form1, 600, 300),
        [this] { h.host.window.Key(InputTarget::Form1); }});
  EXPECT_TRUE(stoppedByTest);
  EXPECT_EQ(h.dialogs.passwordChecks, 3);
}

TEST_F(ExitTest, RightPasswordEndsAndRestoresTheCursor) {
  StartRun(true);
  h.dialogs.onPasswordCheck = [this] {
    // The check window raises the count while open and lowers it on closing.
    h.host.desktop.ShowCursor(true);
    h.dialogs.AcceptPassword();
    h.host.desktop.ShowCursor(false);
  };
  Play({[this] { h.host.window.Click(InputTarget::Form1); }});
  EXPECT_FALSE(stoppedByTest);
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

TEST_F(ExitTest, ActivityAfterTheRequestOnlySetsItAgain) {
  StartRun(true);
  h.dialogs.onPasswordCheck = [this] { h.dialogs.AcceptPassword(); };
  Play({[this] {
    h.host.window.Key(InputTarget::Form1);
    h.host.window.Key(InputTarget::Form1);
    h.host.window.MoveMouse(InputTarget::Form1, 1, 1);
    h.host.window.MoveMouse(InputTarget::Form1, 2, 2);
  }});
  EXPECT_EQ(h.dialogs.passwordChecks, 1);
}

// A failure that would end the show: in a protected run the screen stays covered and
// locked until the password, in an unprotected one the run ends as before.
TEST(FailureExitTest, OnlyThePasswordEndsAProtectedRun) {
  enum class Fault { FirstPictureFails, SecondPictureFails, SecondResizeFails, FolderEmptied };
  struct Case {
    const char* what;
    Fault fault;
  } cases[] = {
      {"the first picture cannot be shown", Fault::FirstPictureFails},
      {"a later picture cannot be shown", Fault::SecondPictureFails},
      {"a later picture cannot be resized", Fault::SecondResizeFails},
      {"the pictures are gone", Fault::FolderEmptied},
  };
  for (const auto& c : cases) {
    for (const bool protectedRun : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (protectedRun ? ", protected" : ", unprotected"));
      SaverHarness h;
      auto& a = h.AddPicture("A.BMP", 100, 80);
      auto& b = h.AddPicture("B.BMP", 1000, 800, 2);  // larger than the screen: resized
      if (c.fault == Fault::FirstPictureFails) a.failLoad = true;
      if (c.fault == Fault::SecondPictureFails) b.failLoad = true;
      if (c.fault == Fault::SecondResizeFails) b.failResize = true;
      h.Configure(EffectKeys({1}) + "DelayOption=2\n");
      if (protectedRun) {
        h.WriteRecord("secret", 1);
      }
      if (c.fault == Fault::FolderEmptied)
        h.host.pump.At(1000, [&h] {
          std::filesystem::remove(h.ImgDir() + "A.BMP");
          std::filesystem::remove(h.ImgDir() + "B.BMP");
          h.host.imaging.files.clear();
        });
      bool endedAlone = true;
      h.host.pump.At(20'000, [&] {
        endedAlone = false;
        EXPECT_EQ(h.host.window.IsOpen(), protectedRun) << "still covered";
        if (!protectedRun) return;
        EXPECT_FALSE(h.saver->timers().slideshow.enabled()) << "the show stopped";
        EXPECT_EQ(h.dialogs.passwordChecks, 0);
        h.host.window.Key(InputTarget::Form1);
        EXPECT_EQ(h.dialogs.passwordChecks, 1) << "activity opens the check";
        EXPECT_TRUE(h.host.window.IsOpen()) << "a cancelled check leaves it locked";
      });
      h.host.pump.At(21'000, [&] {
        if (h.host.window.IsOpen()) h.dialogs.AcceptPassword();
      });
      h.Start("/s");
      h.RunUntilFinished(60'000);
      EXPECT_FALSE(h.host.messages.shown.empty()) << "the failure was told";
      EXPECT_EQ(endedAlone, !protectedRun);
      EXPECT_EQ(h.host.desktop.cursorCount, 0);
    }
  }
}

// Another program holds the keyboard when a protected run starts.
struct RefusedGrab : ::testing::Test, ExitRun {
  void SetUp() override {
    h.host.desktop.grabAvailable = false;
    StartRun(true);
  }
  // The grab comes free at t0 + atMs.
  void GrantAt(int64_t atMs) {
    h.host.pump.At(t0 + atMs, [this] { h.host.desktop.grabAvailable = true; });
  }
};

TEST_F(RefusedGrab, SaysSoAndActivityEndsTheRunUntilTheGrabIsHeld) {
  GrantAt(5000);
  Play({[this] { h.host.window.Key(InputTarget::Form1); }});
  EXPECT_FALSE(stoppedByTest);
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
  const auto texts = h.host.messages.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("not available yet: another program holds the keyboard"),
            std::string::npos);
  EXPECT_NE(texts[0].find("keeps trying"), std::string::npos);
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

TEST_F(RefusedGrab, OnceTheGrabIsHeldActivityOpensTheCheck) {
  GrantAt(2500);
  int requestsWhenHeld = 0;
  std::string holder;
  h.host.pump.At(t0 + 3500, [this, &requestsWhenHeld, &holder] {
    requestsWhenHeld = h.host.desktop.grabRequests;
    holder = h.host.desktop.grabHolder;
  });
  h.host.pump.At(t0 + 6000, [this] { h.host.window.Key(InputTarget::Form1); });
  h.host.pump.At(t0 + 6100, [this] { h.host.window.MoveMouse(InputTarget::Form1, 300, 300); });
  h.host.pump.At(t0 + 6200, [this] { h.host.window.MoveMouse(InputTarget::Form1, 400, 300); });
  h.host.pump.At(t0 + 7000, [this] {
    stoppedByTest = !h.saver->run().ExitRequested;
    h.saver->Terminate();
  });
  h.RunUntilFinished();
  EXPECT_EQ(holder, "saver");
  EXPECT_EQ(h.host.desktop.grabRequests, requestsWhenHeld) << "no retry once held";
  EXPECT_EQ(h.dialogs.passwordChecks, 2);
  EXPECT_TRUE(stoppedByTest);
  EXPECT_EQ(h.host.messages.shown.size(), 1u);
  EXPECT_FALSE(h.host.desktop.grabbed);
}

TEST_F(RefusedGrab, TriesAboutOnceASecondAndStopsAtShutdown) {
  int requests = 0;
  h.host.pump.At(t0 + 5500, [this, &requests] {
    requests = h.host.desktop.grabRequests;
    h.saver->Terminate();
  });
  h.RunUntilFinished();
  EXPECT_GE(requests, 1 + 4);
  EXPECT_LE(requests, 1 + 6);
  const int atEnd = h.host.desktop.grabRequests;
  EXPECT_FALSE(h.host.pump.timers().NextDue()) << "nothing left running";
  h.host.pump.At(h.NowMs() + 5000, [] {});
  h.host.pump.WaitForEvents();
  EXPECT_EQ(h.host.desktop.grabRequests, atEnd);
}

TEST(RefusedGrabTest, NeverTriesInsideAnImageChange) {
  // A try the host refuses may take it a while: the change on screen must not stall.
  SaverHarness h;
  h.AddPicture("A.BMP", 320, 240);
  h.AddPicture("B.BMP", 320, 240, 2);
  h.Configure(EffectKeys({5}) + "DelayOption=2\nDelayFactor=30\n");
  h.WriteRecord("secret", 1);
  h.host.desktop.grabAvailable = false;
  h.Start("/s");
  // Tries between two yields of the same change were made inside it.
  int lastRequests = 0, insideChange = 0, changeYields = 0;
  size_t lastChange = 0;  // loads so far while a change ran at the last yield; 0: none ran
  h.host.pump.onYield = [&] {
    const bool changing = h.saver && !h.saver->timers().slideshow.enabled();
    const size_t change = changing ? h.host.imaging.loads.size() : 0;
    if (change) ++changeYields;
    const bool tried = h.host.desktop.grabRequests != lastRequests;
    if (change && change == lastChange && tried) ++insideChange;
    lastRequests = h.host.desktop.grabRequests;
    lastChange = change;
  };
  h.host.pump.At(h.NowMs() + 30000, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();
  h.host.pump.onYield = nullptr;
  EXPECT_GT(changeYields, 100) << "the changes took a while";
  EXPECT_EQ(insideChange, 0);
  EXPECT_GT(h.host.desktop.grabRequests, 5);
}

TEST_F(ExitTest, ClosingStopsAndClosesAllSound) {
  StartRun();
  Play({[this] { h.host.window.Click(InputTarget::Form1); }});
  const auto& cmds = h.host.sound.commands;
  ASSERT_GE(cmds.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 4, cmds.end()),
            (std::vector<std::string>{"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2"}));
  EXPECT_FALSE(h.saver->timers().midiRepeat.enabled());
}

}  // namespace
}  // namespace bf::test

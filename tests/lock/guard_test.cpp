// The guard of a protected run on the virtual host: the screen stays covered and
// held whatever the slideshow does, the slideshow is replaced when it dies or hangs
// (and no more once it died five times in a minute), one that floods the guard with
// notes or messages is replaced as a hung one is, and only the password or the host's
// termination ends the run.
#include <gtest/gtest.h>

#include "lock/guard.h"
#include "support/virtual_guard.h"

namespace bf::test {
namespace {

using K = SlideshowNote::Kind;
using Exit = SlideshowProcess::Exit;

SlideshowNote Position(int32_t p) {
  SlideshowNote n = NoteOf(K::Position);
  n.position = p;
  return n;
}
SlideshowNote Message(const std::string& text) {
  SlideshowNote n = NoteOf(K::Message);
  n.text = text;
  return n;
}
SlideshowNote Picture(int32_t x, int32_t y, int32_t w, int32_t h) {
  SlideshowNote n = NoteOf(K::Picture);
  n.x = x, n.y = y, n.w = w, n.h = h, n.visible = true;
  return n;
}

struct GuardRig {
  GuardRig() {
    data.Password = "secret";
    data.PassProt = 1;
  }
  void Start() {
    guard = std::make_unique<Guard>(host.platform, run, data, host.SettingsDir(), screen, slideshow);
    guard->Start();
  }
  int64_t Now() { return host.clock.NowMs(); }
  // Runs the event loop for ms, or until the run ends; true when it ended.
  bool RunFor(int64_t ms) {
    bool due = false;
    host.pump.At(Now() + ms, [&due] { due = true; });
    while (!due)
      if (guard->Finished()) return true;
      else host.pump.WaitForEvents();
    return guard->Finished();
  }
  // At ms from now.
  void At(int64_t ms, std::function<void()> fn) { host.pump.At(Now() + ms, std::move(fn)); }
  VirtualForm* Check() const {
    VirtualForm* f = host.forms.Find("ChkPass");
    return f && f->IsOpen() ? f : nullptr;
  }
  void EnterPassword(const std::string& text) {
    ASSERT_TRUE(Check());
    Check()->Type("Text1", text);
    Check()->Click("OkButton");
  }
  // The lock as it must stand while the run lasts.
  void ExpectLocked(const char* when) {
    EXPECT_TRUE(screen.covered) << when;
    EXPECT_TRUE(host.desktop.grabbed) << when;
    EXPECT_EQ(host.desktop.cursorCount, -1) << when;
    EXPECT_FALSE(guard->Finished()) << when;
  }

  VirtualHost host;
  RunState run;
  DataRecord data;
  VirtualLockScreen screen;
  VirtualSlideshow slideshow{host.pump};
  std::unique_ptr<Guard> guard;
};

TEST(GuardTest, StartCoversHoldsHidesThePointerAndStartsTheBlockerAndTheSlideshow) {
  GuardRig g;
  g.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
  g.Start();
  g.ExpectLocked("after the start");
  ASSERT_EQ(g.slideshow.starts.size(), 1u);
  EXPECT_EQ(g.slideshow.starts[0].window, g.screen.parent);
  EXPECT_EQ(g.slideshow.starts[0].first, 0);
  ASSERT_EQ(g.host.launcher.launches.size(), 1u);
  EXPECT_EQ(g.host.launcher.launches[0].args, (std::vector<std::string>{"tWSTNYLJ  2"}));
  EXPECT_EQ(g.guard->show(), Guard::Show::Running);
}

TEST(GuardTest, ASlideshowThatDiesIsReplacedAfterItsLastPictureAndTheLockStays) {
  struct Case {
    const char* how;
    Exit exit;
  } cases[] = {
      {"SIGSEGV", {true, 11}},      {"SIGKILL (out of memory)", {true, 9}},
      {"abort", {true, 6}},         {"non-zero exit", {false, 1}},
      {"exit 0 without saying it ended", {false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    GuardRig g;
    g.Start();
    g.At(300, [&] { g.slideshow.Note(Position(3)); });
    g.At(400, [&] { g.slideshow.Die(c.exit); });
    g.At(420, [&] { g.ExpectLocked("just after the death"); });
    EXPECT_FALSE(g.RunFor(1000));
    g.ExpectLocked("after the restart");
    ASSERT_EQ(g.slideshow.starts.size(), 2u);
    EXPECT_EQ(g.slideshow.starts[1].first, 3);
    EXPECT_EQ(g.guard->show(), Guard::Show::Running);
    // The password still decides.
    g.screen.Key();
    g.EnterPassword("secret");
    EXPECT_TRUE(g.RunFor(100));
  }
}

TEST(GuardTest, FiveDeathsWithinAMinuteStopTheRestartsFewerDoNot) {
  struct Case {
    int64_t spacingMs;
    int kills;
    size_t starts;
    Guard::Show show;
  } cases[] = {
      {200, 10, 5, Guard::Show::GaveUp},
      {14000, 5, 5, Guard::Show::GaveUp},  // the fifth within 56 s
      {16000, 8, 9, Guard::Show::Running},  // never five within a minute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacingMs);
    GuardRig g;
    g.Start();
    for (int i = 1; i <= c.kills; ++i)
      g.At(c.spacingMs * i, [&] {
        g.ExpectLocked("before a kill");
        if (g.slideshow.Running()) g.slideshow.Die({true, 9});
      });
    EXPECT_FALSE(g.RunFor(c.spacingMs * c.kills + 1000));
    EXPECT_EQ(g.slideshow.starts.size(), c.starts);
    EXPECT_EQ(g.guard->show(), c.show);
    g.ExpectLocked("at the end");
    g.screen.Click();
    g.EnterPassword("secret");
    EXPECT_TRUE(g.RunFor(100));
  }
}

TEST(GuardTest, ASilentSlideshowIsKilledAfterFiveSecondsAndReplaced) {
  GuardRig g;
  g.Start();
  int64_t hungAt = 0, killedAt = 0;
  g.At(2000, [&] {
    hungAt = g.Now();
    g.slideshow.Hang();
  });
  for (int64_t t = 2000; t < 9000; t += 50)
    g.At(t, [&] {
      if (!killedAt && g.slideshow.kills) killedAt = g.Now();
    });
  EXPECT_FALSE(g.RunFor(9000));
  ASSERT_EQ(g.slideshow.kills, 1);
  // The last note came at most a second before it stopped.
  EXPECT_GE(killedAt - hungAt, kSlideshowSilenceMs - 1000);
  EXPECT_LE(killedAt - hungAt, kSlideshowSilenceMs + 600);
  EXPECT_EQ(g.slideshow.starts.size(), 2u);
  g.ExpectLocked("after the replacement");
}

TEST(GuardTest, ASlideshowAFailureStoppedIsEndedAndTheCoverStaysBlackUntilThePassword) {
  GuardRig g;
  g.Start();
  g.At(300, [&] { g.slideshow.Note(Message("No Files To Display")); });
  g.At(400, [&] { g.slideshow.Note(NoteOf(K::Halt)); });
  EXPECT_FALSE(g.RunFor(3000));
  EXPECT_EQ(g.host.messages.Texts(), std::vector<std::string>{"No Files To Display"});
  EXPECT_EQ(g.slideshow.ends, 1);
  EXPECT_FALSE(g.slideshow.Running());
  EXPECT_EQ(g.slideshow.starts.size(), 1u);
  EXPECT_EQ(g.guard->show(), Guard::Show::Halted);
  g.ExpectLocked("halted");
  g.screen.Key();
  g.EnterPassword("wrong");
  EXPECT_FALSE(g.RunFor(500));
  g.host.forms.Find("PassMsg")->Click("Command1");
  g.Check()->Click("CancelButton");
  g.screen.Key();
  g.EnterPassword("secret");
  EXPECT_TRUE(g.RunFor(100));
}

TEST(GuardTest, MessagesAreShownOneAfterAnotherAndEachIsAnswered) {
  GuardRig g;
  std::vector<std::string> seenWhileOpen;
  g.host.messages.whileOpen = [&] {
    // Another note while the box is up waits its turn.
    if (seenWhileOpen.empty()) g.slideshow.Note(Message("second"));
    seenWhileOpen.push_back(g.host.messages.shown.back().text);
  };
  g.Start();
  g.At(300, [&] { g.slideshow.Note(Message("first")); });
  EXPECT_FALSE(g.RunFor(1000));
  EXPECT_EQ(g.host.messages.Texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(std::count(g.slideshow.sent.begin(), g.slideshow.sent.end(), K::Answered), 2);
}

TEST(GuardTest, AFloodOfMessagesIsAnsweredWithoutBuryingThePassword) {
  GuardRig g;
  int asked = 0;
  g.host.messages.whileOpen = [&] {
    while (asked < 50) {
      ++asked;
      g.slideshow.Note(Message("again"));
    }
  };
  g.Start();
  g.At(300, [&] { g.slideshow.Note(Message("again")); });
  EXPECT_FALSE(g.RunFor(1000));
  EXPECT_LE(g.host.messages.shown.size(), 9u);
  EXPECT_EQ(std::count(g.slideshow.sent.begin(), g.slideshow.sent.end(), K::Answered), 51);
}

// Notes every period for ms from now, from whichever slideshow runs then.
void Repeat(GuardRig& g, int64_t periodMs, int64_t ms, std::function<void()> fn) {
  for (int64_t t = periodMs; t <= ms; t += periodMs) g.At(t, fn);
}

TEST(GuardTest, ASlideshowThatFloodsNotesIsReplacedAndItsDeathCounts) {
  struct Case {
    const char* what;
    int perBurst;
    int64_t periodMs;
    int deaths;
  } cases[] = {
      // Picture2 moving at 60 Hz, and twice what that sends: a real slideshow's most.
      {"a picture note each 16 ms", 1, 16, 0},
      {"two notes each 16 ms", 2, 16, 0},
      {"a filled socket at once", 100000, 10000, 1},
      {"ten notes each 10 ms", 10, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardRig g;
    g.Start();
    bool flooded = false;
    g.At(300, [&] {
      for (int i = 0; i < c.perBurst && g.slideshow.starts.size() == 1; ++i)
        g.slideshow.Note(Picture(10 + i % 7, 10, 200, 100));
    });
    Repeat(g, c.periodMs, 3000, [&] {
      if (g.slideshow.starts.size() > 1) return;
      for (int i = 0; i < c.perBurst; ++i) g.slideshow.Note(Picture(10 + i % 7, 10, 200, 100));
    });
    g.At(3200, [&] { flooded = g.slideshow.kills > 0; });
    EXPECT_FALSE(g.RunFor(4000));
    EXPECT_EQ(flooded, c.deaths > 0);
    EXPECT_EQ(g.slideshow.kills, c.deaths);
    EXPECT_EQ(g.guard->deaths(), c.deaths);
    // The flood's successor runs.
    EXPECT_EQ(g.slideshow.starts.size(), size_t(1 + c.deaths));
    EXPECT_EQ(g.guard->show(), Guard::Show::Running);
    g.ExpectLocked("after the flood");
    g.screen.Key();
    g.EnterPassword("secret");
    EXPECT_TRUE(g.RunFor(100));
  }
}

TEST(GuardTest, MessageFloodsShowNoBoxOrFewTheSlideshowsAreReplacedAndThePasswordOpens) {
  enum class Pace { Every10Ms, TwoMoreWhileABoxIsOpen, NextOnceAnswered };
  struct Case {
    const char* what;
    Pace pace;
    size_t mostShown;  // of each slideshow
  } cases[] = {
      {"a message each 10 ms", Pace::Every10Ms, 0},
      {"more messages while the user reads the first", Pace::TwoMoreWhileABoxIsOpen, 1},
      {"the next message as soon as one is answered", Pace::NextOnceAnswered, kMessagesPerWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardRig g;
    // Each slideshow floods from its start: five deaths within a minute stop them.
    size_t answered = 0, started = 0;
    auto answers = [&] {
      return size_t(std::count(g.slideshow.sent.begin(), g.slideshow.sent.end(), K::Answered));
    };
    if (c.pace == Pace::TwoMoreWhileABoxIsOpen)
      g.host.messages.whileOpen = [&] {
        g.slideshow.Note(Message("flood"));
        g.slideshow.Note(Message("flood"));
      };
    g.Start();
    Repeat(g, 10, 20000, [&] {
      if (!g.slideshow.Running()) return;
      const bool fresh = g.slideshow.starts.size() != started;
      started = g.slideshow.starts.size();
      if (c.pace != Pace::Every10Ms && !fresh && answers() == answered) return;
      answered = answers();
      g.slideshow.Note(Message("flood"));
    });
    EXPECT_FALSE(g.RunFor(21000));
    EXPECT_LE(g.host.messages.shown.size(), c.mostShown * kDeathsThatStopRestarts);
    EXPECT_EQ(g.guard->show(), Guard::Show::GaveUp);
    EXPECT_EQ(g.guard->deaths(), kDeathsThatStopRestarts);
    g.ExpectLocked("after the floods");
    g.screen.Key();
    g.EnterPassword("secret");
    EXPECT_TRUE(g.RunFor(100));
  }
}

TEST(GuardTest, AMessageWaitsWhileThePasswordCheckIsOpenAndARealOnesMessagesAllShow) {
  GuardRig g;
  g.Start();
  g.At(300, [&] { g.screen.Key(); });
  g.At(400, [&] { g.slideshow.Note(Message("Can not display a.jpg")); });
  EXPECT_FALSE(g.RunFor(2000));
  ASSERT_TRUE(g.Check());
  EXPECT_TRUE(g.host.messages.shown.empty());
  g.Check()->Click("CancelButton");
  EXPECT_FALSE(g.RunFor(kMessageSettleMs + 100));
  EXPECT_EQ(g.host.messages.Texts(), std::vector<std::string>{"Can not display a.jpg"});
  // One at a time, each after the last was answered: every one shows, none is a flood.
  for (int i = 1; i <= 3; ++i) g.At(2000 * i, [&] { g.slideshow.Note(Message("again")); });
  EXPECT_FALSE(g.RunFor(7000));
  EXPECT_EQ(g.host.messages.shown.size(), 4u);
  EXPECT_EQ(std::count(g.slideshow.sent.begin(), g.slideshow.sent.end(), K::Answered), 4);
  EXPECT_EQ(g.guard->deaths(), 0);
  EXPECT_EQ(g.slideshow.starts.size(), 1u);
}

TEST(GuardTest, PointerRulesOverTheCoversWithThePictureWhereTheSlideshowSaysItIs) {
  struct Step {
    enum { Move, Picture, Moving } what;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool asks;
  } cases[] = {
      {"first report only records", {{Step::Move, 300, 300}}, false},
      {"second report elsewhere asks", {{Step::Move, 300, 300}, {Step::Move, 301, 300}}, true},
      {"window and picture keep their own positions",
       {{Step::Picture, 0, 0}, {Step::Move, 50, 50}, {Step::Move, 150, 150}}, false},
      {"a picture moved under a still pointer: its report only records",
       {{Step::Picture, 0, 0}, {Step::Move, 150, 150}, {Step::Moving, 0, 0}, {Step::Picture, 20, 20},
        {Step::Move, 150, 150}},
       false},
      {"the move is told before the picture shows: the next report only records",
       {{Step::Picture, 0, 0}, {Step::Move, 150, 150}, {Step::Moving, 0, 0}, {Step::Move, 151, 150}},
       false},
      {"movement over the picture asks",
       {{Step::Picture, 0, 0}, {Step::Move, 150, 150}, {Step::Move, 151, 150}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardRig g;
    g.Start();
    int64_t t = 300;
    for (const Step& s : c.steps) {
      g.At(t, [&g, s] {
        switch (s.what) {
          case Step::Move: g.screen.Move(s.x, s.y); break;
          case Step::Moving: g.slideshow.Note(NoteOf(K::Moving)); break;
          case Step::Picture:
            g.slideshow.Note(Picture(int32_t(100 + s.x), int32_t(100 + s.y), 200, 100));
            break;
        }
      });
      t += 100;
    }
    EXPECT_FALSE(g.RunFor(t + 100));
    EXPECT_EQ(g.Check() != nullptr, c.asks);
  }
}

TEST(GuardTest, ADestroyedCoverGetsANewSlideshowWithoutCountingADeath) {
  GuardRig g;
  g.Start();
  for (int i = 1; i <= 6; ++i) g.At(500 * i, [&] { g.screen.DestroyParent(); });
  EXPECT_FALSE(g.RunFor(4000));
  ASSERT_EQ(g.slideshow.starts.size(), 7u);
  EXPECT_EQ(g.slideshow.starts.back().window, g.screen.parent);
  EXPECT_EQ(g.guard->deaths(), 0);
  EXPECT_EQ(g.guard->show(), Guard::Show::Running);
}

TEST(GuardTest, NoProcessToBeHadCountsAsDeathsAndThePasswordStillEndsTheRun) {
  GuardRig g;
  g.slideshow.refuseStarts = true;
  g.Start();
  EXPECT_FALSE(g.RunFor(10000));
  EXPECT_EQ(g.slideshow.starts.size(), 5u);
  EXPECT_EQ(g.guard->show(), Guard::Show::GaveUp);
  g.ExpectLocked("without a slideshow");
  g.screen.Key();
  g.EnterPassword("secret");
  EXPECT_TRUE(g.RunFor(100));
}

TEST(GuardTest, TheEndGivesEverythingBack) {
  for (bool byPassword : {true, false}) {
    SCOPED_TRACE(byPassword ? "password" : "termination");
    GuardRig g;
    g.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
    g.host.desktop.cursorCount = 2;
    g.Start();
    g.At(500, [&] {
      if (!byPassword) return g.guard->Terminate();
      g.screen.Key();
      g.EnterPassword("secret");
    });
    EXPECT_TRUE(g.RunFor(1000));
    EXPECT_EQ(g.slideshow.ends, 1);
    EXPECT_FALSE(g.slideshow.Running());
    EXPECT_FALSE(g.screen.covered);
    EXPECT_FALSE(g.host.desktop.grabbed);
    EXPECT_EQ(g.host.desktop.cursorCount, 2);
    ASSERT_EQ(g.host.launcher.launches.size(), 2u);
    EXPECT_EQ(g.host.launcher.launches[1].args, (std::vector<std::string>{"hUJVGLRV  6"}));
    EXPECT_EQ(g.guard->show(), Guard::Show::Over);
  }
}

TEST(GuardTest, WithoutTheGrabTheRunSaysSoAndIsNotProtectedUntilItHasIt) {
  GuardRig g;
  g.host.desktop.grabAvailable = false;
  g.Start();
  ASSERT_EQ(g.host.messages.shown.size(), 1u);
  EXPECT_NE(g.host.messages.shown[0].text.find("another program holds the keyboard"), std::string::npos);
  EXPECT_TRUE(g.screen.covered);
  // Given free, the grab is taken within about a second: from then on it is locked.
  g.At(500, [&] { g.host.desktop.grabAvailable = true; });
  EXPECT_FALSE(g.RunFor(2000));
  EXPECT_TRUE(g.host.desktop.grabbed);
  g.screen.Key();
  EXPECT_TRUE(g.Check());
  EXPECT_FALSE(g.RunFor(200));
  // Before it, activity ends the run as one without a password would.
  GuardRig h;
  h.host.desktop.grabAvailable = false;
  h.Start();
  h.At(500, [&] { h.screen.Key(); });
  EXPECT_TRUE(h.RunFor(1000));
  EXPECT_EQ(h.slideshow.ends, 1);
}

}  // namespace
}  // namespace bf::test

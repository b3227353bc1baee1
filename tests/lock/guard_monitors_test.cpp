// The guard on several monitors: a slideshow for each, started at its own catalogue
// place, each replaced on its own monitor when it dies, one for a monitor that comes
// and none left for one that goes; the pointer rules read each monitor's picture in
// its own place; unprotected, input on any monitor ends the run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lock/guard.h"
#include "support/virtual_guard.h"

namespace bf::test {
namespace {

using K = SlideshowNote::Kind;

constexpr uint32_t kSecond = 0x500001, kThird = 0x600001;

SlideshowNote Picture(int32_t x, int32_t y, int32_t w, int32_t h) {
  SlideshowNote n = NoteOf(K::Picture);
  n.x = x, n.y = y, n.w = w, n.h = h, n.visible = true;
  return n;
}

struct MonitorsRig {
  explicit MonitorsRig(int16_t prot = 1) {
    data.Password = "secret";
    data.PassProt = prot;
    screen.others = {{kSecond, 800, 0}};
  }
  void Start(bool more = true) {
    Guard::MakeSlideshow make;
    if (more)
      make = [this] {
        auto s = std::make_unique<VirtualSlideshow>(host.pump);
        made.push_back(s.get());
        return std::unique_ptr<SlideshowProcess>(std::move(s));
      };
    guard = std::make_unique<Guard>(host.platform, run, data, host.SettingsDir(), screen, primary,
                                    std::move(make));
    guard->Start();
  }
  bool RunFor(int64_t ms) {
    bool due = false;
    host.pump.At(host.clock.NowMs() + ms, [&due] { due = true; });
    while (!due)
      if (guard->Finished()) return true;
      else host.pump.WaitForEvents();
    return guard->Finished();
  }
  bool CheckOpen() const {
    VirtualForm* f = host.forms.Find("ChkPass");
    return f && f->IsOpen();
  }

  VirtualHost host;
  RunState run;
  DataRecord data;
  VirtualLockScreen screen;
  VirtualSlideshow primary{host.pump};
  std::vector<VirtualSlideshow*> made;  // the other monitors', in the order made
  std::unique_ptr<Guard> guard;
};

TEST(GuardMonitorsTest, EachMonitorGetsItsSlideshowAtItsOwnPlaceInItsOwnWindow) {
  MonitorsRig g;
  g.screen.others = {{kSecond, 800, 0}, {kThird, 1600, 0}};
  g.Start();
  g.RunFor(100);
  ASSERT_EQ(g.primary.starts.size(), 1u);
  EXPECT_EQ(g.primary.starts[0].window, g.screen.parent);
  EXPECT_EQ(g.primary.starts[0].first, 0);
  EXPECT_EQ(g.primary.starts[0].monitor, 0);
  EXPECT_EQ(g.primary.starts[0].monitors, 3);
  ASSERT_EQ(g.made.size(), 2u);
  ASSERT_EQ(g.made[0]->starts.size(), 1u);
  EXPECT_EQ(g.made[0]->starts[0].window, kSecond);
  EXPECT_EQ(g.made[0]->starts[0].first, 1);
  EXPECT_EQ(g.made[0]->starts[0].monitor, 1);
  EXPECT_EQ(g.made[1]->starts[0].window, kThird);
  EXPECT_EQ(g.made[1]->starts[0].first, 2);
  EXPECT_EQ(g.made[1]->starts[0].monitor, 2);
  EXPECT_EQ(g.guard->slideshows(), 3u);
}

TEST(GuardMonitorsTest, WithoutMoreSlideshowsTheOtherMonitorsStayBlack) {
  MonitorsRig g;
  g.Start(false);
  g.RunFor(100);
  EXPECT_EQ(g.primary.starts.size(), 1u);
  EXPECT_EQ(g.primary.starts[0].monitors, 1);
  EXPECT_EQ(g.guard->slideshows(), 1u);
}

TEST(GuardMonitorsTest, OneThatDiesIsReplacedOnItsOwnMonitorOnly) {
  MonitorsRig g;
  g.Start();
  g.RunFor(100);
  ASSERT_EQ(g.made.size(), 1u);
  VirtualSlideshow& second = *g.made[0];
  second.Note(NoteOf(K::Position));
  SlideshowNote at = NoteOf(K::Position);
  at.position = 4;
  second.Note(at);
  second.Die({.signalled = true, .code = 9});
  EXPECT_FALSE(g.RunFor(500));
  ASSERT_EQ(second.starts.size(), 2u);
  EXPECT_EQ(second.starts[1].window, kSecond);
  EXPECT_EQ(second.starts[1].first, 4);  // after the last picture it took
  EXPECT_EQ(g.primary.starts.size(), 1u);
  EXPECT_TRUE(g.primary.Running());
  EXPECT_TRUE(g.screen.covered);
  EXPECT_EQ(g.guard->deaths(), 0);  // the primary's
}

TEST(GuardMonitorsTest, AMonitorThatComesGetsOneAndOneThatGoesEndsIts) {
  MonitorsRig g;
  g.screen.others = {};
  g.Start();
  g.RunFor(100);
  EXPECT_TRUE(g.made.empty());
  g.screen.SetOthers({{kSecond, 800, 0}});
  ASSERT_EQ(g.made.size(), 1u);
  VirtualSlideshow& second = *g.made[0];
  EXPECT_TRUE(second.Running());
  EXPECT_EQ(second.starts[0].window, kSecond);
  g.screen.SetOthers({});
  EXPECT_EQ(g.guard->slideshows(), 1u);
  EXPECT_EQ(g.made.size(), 1u);
  EXPECT_FALSE(g.RunFor(500));
  EXPECT_TRUE(g.primary.Running());
  EXPECT_EQ(g.primary.starts.size(), 1u);
}

TEST(GuardMonitorsTest, APictureMovingOnOneMonitorDoesNotSwallowAMoveOverAnothersPicture) {
  MonitorsRig g;
  g.Start();
  g.RunFor(100);
  VirtualSlideshow& second = *g.made[0];
  g.primary.Note(Picture(100, 100, 400, 300));
  second.Note(Picture(100, 100, 400, 300));
  // The pointer over the second monitor's picture (800 + 200), its place taken.
  g.screen.Move(1000, 200);
  g.screen.Move(1000, 200);
  EXPECT_FALSE(g.CheckOpen());
  // The primary's picture is about to move: nothing of it is under the pointer.
  g.primary.Note(NoteOf(K::Moving));
  g.screen.Move(1001, 200);
  g.RunFor(50);
  EXPECT_TRUE(g.CheckOpen()) << "a 1-pixel move over the second monitor's picture";
}

TEST(GuardMonitorsTest, ItsOwnPictureMovingMakesTheNextReportOverItAStart) {
  MonitorsRig g;
  g.Start();
  g.RunFor(100);
  VirtualSlideshow& second = *g.made[0];
  second.Note(Picture(100, 100, 400, 300));
  g.screen.Move(1000, 200);
  second.Note(NoteOf(K::Moving));
  g.screen.Move(1001, 200);
  g.RunFor(50);
  EXPECT_FALSE(g.CheckOpen());
  g.screen.Move(1002, 200);
  g.RunFor(50);
  EXPECT_TRUE(g.CheckOpen());
}

TEST(GuardMonitorsTest, UnprotectedAMoveOnAnyMonitorEndsTheRunAndEveryone) {
  MonitorsRig g(0);
  g.Start();
  g.RunFor(100);
  VirtualSlideshow& second = *g.made[0];
  g.screen.Move(1200, 300);
  g.screen.Move(1201, 300);
  EXPECT_TRUE(g.RunFor(100));
  EXPECT_FALSE(g.screen.covered);
  EXPECT_FALSE(g.primary.Running());
  EXPECT_FALSE(second.Running());
  EXPECT_EQ(g.host.desktop.cursorCount, 0);
}

TEST(GuardMonitorsTest, TerminateEndsEveryMonitorsSlideshow) {
  MonitorsRig g;
  g.Start();
  g.RunFor(100);
  g.guard->Terminate();
  EXPECT_TRUE(g.RunFor(10));
  EXPECT_FALSE(g.primary.Running());
  EXPECT_FALSE(g.made[0]->Running());
  EXPECT_EQ(g.made[0]->ends, 1);
}

}  // namespace
}  // namespace bf::test

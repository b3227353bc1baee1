// The effect framework's own rules, on the virtual host.
#include <gtest/gtest.h>

#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

TEST(EffectFrameworkTest, NoneShowsAtOnceAndBlanksAtOnce) {
  EffectHarness h;
  h.SetPicture(200, 100);
  const int yields = h.host.pump.yields;
  h.fx->RevealTransition(1);
  EXPECT_TRUE(h.scene.shownPicture.visible);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
  h.fx->EraseTransition(1);
  EXPECT_TRUE(h.scene.shownPicture.visible);
  EXPECT_TRUE(AllBlack(h.scene.shownPicture.surface));
  EXPECT_EQ(h.host.pump.yields, yields);  // nothing to wait for
}

TEST(EffectFrameworkTest, NumbersOutsideTheTableDrawNothingButTheRevealStillClears) {
  for (int n : {0, 26, -1, 99}) {
    EffectHarness h;
    h.SetPicture(200, 100);
    h.scene.form1.Fill({0, 0, 50, 50}, 0xFFFF0000u);
    h.scene.shownPicture.surface.Fill({0, 0, 10, 10}, 0xFF00FF00u);
    h.fx->EraseTransition(int16_t(n));
    EXPECT_EQ(h.scene.form1.Pixel(0, 0), 0xFFFF0000u) << n;
    EXPECT_EQ(h.scene.shownPicture.surface.Pixel(0, 0), 0xFF00FF00u) << n;
    h.fx->RevealTransition(int16_t(n));
    EXPECT_TRUE(AllBlack(h.scene.form1)) << n;
    EXPECT_TRUE(AllBlack(h.scene.shownPicture.surface)) << n;
    EXPECT_FALSE(h.scene.shownPicture.visible) << n;
  }
}

// Whether any of the rectangles holds the pixel.
bool Holds(const std::vector<Rect>& rects, int32_t x, int32_t y) {
  for (const Rect& r : rects)
    if (x >= r.x && y >= r.y && x < r.Right() && y < r.Bottom()) return true;
  return false;
}

// A copy over pixels the shown picture already holds leaves the same picture, counts
// as drawn in full, and shows (and changes) only what differed.
TEST(EffectFrameworkTest, ACopyShowsOnlyWhatItChanges) {
  EffectHarness h;
  h.SetPicture(200, 100);
  ASSERT_EQ(h.fx->GridUnit(), 1.0);
  Surface& p2 = h.scene.shownPicture.surface;
  const Surface& src = h.scene.nextPicture;
  struct Case {
    const char* what;
    Rect first, second;
    Point kept, changed;  // a pixel the second copy leaves as it was, and one it changes
  } cases[] = {
      {"a blind one column wider", {30, 0, 10, 100}, {30, 0, 11, 100}, {35, 50}, {40, 50}},
      {"a band one row lower", {0, 20, 200, 5}, {0, 20, 200, 6}, {100, 22}, {100, 25}},
      {"a disc's row wider at both ends", {90, 40, 20, 1}, {80, 40, 40, 1}, {100, 40}, {85, 40}},
      {"a block half over an earlier one", {50, 50, 8, 16}, {54, 50, 8, 16}, {55, 55}, {60, 55}},
  };
  for (const Case& c : cases) {
    p2.Clear(kBlack);
    p2.TakeDamage();
    p2.TakeDamageRects();
    h.fx->Copy(src, c.first.x, c.first.y, c.first.w, c.first.h);
    EXPECT_TRUE(Holds(p2.TakeDamageRects(), c.kept.x, c.kept.y)) << c.what;
    p2.TakeDamage();
    h.fx->Copy(src, c.second.x, c.second.y, c.second.w, c.second.h);
    EXPECT_EQ(p2.TakeDamage(), c.second) << c.what;
    const std::vector<Rect> shown = p2.TakeDamageRects();
    EXPECT_FALSE(Holds(shown, c.kept.x, c.kept.y)) << c.what;
    EXPECT_TRUE(Holds(shown, c.changed.x, c.changed.y)) << c.what;
    for (int32_t y = 0; y < p2.height(); ++y)
      for (int32_t x = 0; x < p2.width(); ++x) {
        const bool in = Holds({c.first, c.second}, x, y);
        ASSERT_EQ(p2.Pixel(x, y), in ? src.Pixel(x, y) : kBlack) << c.what << " at " << x << "," << y;
      }
    // Once more: nothing changes, nothing is to be shown, and the copy still counts.
    const uint64_t gen = p2.generation();
    h.fx->Copy(src, c.second.x, c.second.y, c.second.w, c.second.h);
    EXPECT_EQ(p2.generation(), gen) << c.what;
    EXPECT_TRUE(p2.TakeDamageRects().empty()) << c.what;
    EXPECT_EQ(p2.TakeDamage(), c.second) << c.what;
  }
}

TEST(EffectFrameworkTest, PrepareHandsTheLoadedPictureToPicture1) {
  EffectHarness h;
  h.SetPicture(333, 177, 5);
  EXPECT_TRUE(h.scene.nextPicture.SamePixels(h.picture()));
  EXPECT_EQ(h.scene.shownPicture.surface.width(), 333);
  // Centred: 640 / 2 - 333 / 2 pixels, in twips.
  EXPECT_EQ(h.scene.shownPicture.leftTw, 9600 / 2 - 4995 / 2);
}

TEST(EffectFrameworkTest, YieldRunsDueTimersAndInputDuringAnEffect) {
  EffectHarness h;
  h.SetPicture(640, 480);
  // Every yield of the half lets a millisecond pass, whatever the pacing sleeps,
  // so the half spans many timer intervals and the scripted input falls inside it.
  h.host.pump.onYield = [&] { h.host.clock.SleepMicros(1000); };
  const int64_t start = h.host.clock.NowMs();
  int ticks = 0;
  h.timers.floatTick.SetInterval(20);
  h.timers.floatTick.handler = [&] { ++ticks; };
  h.timers.floatTick.SetEnabled(true);
  // Stays at -1 if the scripted input never runs, which then fails the lower bound below.
  int64_t inputAt = -1;
  h.host.pump.At(start + 50, [&] { inputAt = h.host.clock.NowMs(); });
  h.fx->RevealTransition(5);  // blinds: many paced steps
  const int64_t took = h.host.clock.NowMs() - start;
  // Guards the checks that follow: the half must last well past the input due at 50 ms and span at
  // least 25 timer intervals.
  ASSERT_GE(took, 500);
  // One tick per interval that fell due during the half, each run at a yield.
  EXPECT_GE(ticks, took / 20 - 1);
  // With took = 500 the count must be 24 or 25. The lower bound forgives one interval that falls
  // due after the last yield; the upper one rules out extra ticks.
  EXPECT_LE(ticks, took / 20);
  EXPECT_GE(inputAt, start + 50);
  // Input held back until the half finished would arrive at least 500 ms after start, far outside
  // this window.
  EXPECT_LT(inputAt, start + 52);
}

TEST(EffectFrameworkTest, EffectDelayPausesWithoutYielding) {
  EffectHarness h;
  h.settings.DelayFactor = 10;
  const int yields = h.host.pump.yields;
  const int64_t before = h.host.clock.NowMicros();
  for (int i = 0; i < 20; ++i) h.fx->EffectDelay(300);
  // The clock is compared only after this yield, so the test does not depend on whether the pause
  // is spent in EffectDelay or at the yield. It is also the single yield allowed for in the count
  // below.
  h.fx->Yield();
  EXPECT_GT(h.host.clock.NowMicros(), before);
  EXPECT_EQ(h.host.pump.yields, yields + 1);
}

TEST(EffectFrameworkTest, LargerDelayFactorsPauseLonger) {
  // Below any possible duration, so factor 1 passes even with no pause at all; factors 5 and 10
  // must each take strictly longer than the one before.
  int64_t previous = -1;
  for (int16_t df : {1, 5, 10}) {
    EffectHarness h;
    h.settings.DelayFactor = df;
    const int64_t before = h.host.clock.NowMicros();
    for (int i = 0; i < 50; ++i) h.fx->EffectDelay(200);
    h.fx->Yield();
    const int64_t took = h.host.clock.NowMicros() - before;
    EXPECT_GT(took, previous) << df;
    previous = took;
  }
}

TEST(EffectFrameworkTest, ContinuousEffectsSetAndResetTheirSharedState) {
  // One harness serves all four effects, so state left behind by one erase half would carry into
  // the next effect's checks.
  EffectHarness h;
  h.SetPicture(100, 80);
  h.fx->RevealTransition(16);
  EXPECT_TRUE(h.fx->LeaveTrails);
  EXPECT_EQ(h.fx->FloaterCount, 3);
  h.fx->EraseTransition(16);
  EXPECT_FALSE(h.fx->LeaveTrails);
  EXPECT_EQ(h.fx->FloaterCount, 1);
  h.fx->PrepareImageForEffect(14);
  h.fx->RevealTransition(14);
  EXPECT_TRUE(h.fx->LeaveTrails);
  h.fx->EraseTransition(14);
  EXPECT_FALSE(h.fx->LeaveTrails);
  h.fx->PrepareImageForEffect(22);
  h.fx->RevealTransition(22);
  // The flag is already false after effect 14's erase, so this shows that revealing 22 does not
  // turn it on, whereas 23 below does.
  EXPECT_FALSE(h.fx->LeaveTrails);
  h.fx->EraseTransition(22);
  h.fx->PrepareImageForEffect(23);
  h.fx->RevealTransition(23);
  EXPECT_TRUE(h.fx->LeaveTrails);
  h.fx->EraseTransition(23);
  EXPECT_FALSE(h.fx->LeaveTrails);
}

}  // namespace
}  // namespace bf::test

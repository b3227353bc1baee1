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
  int64_t inputAt = -1;
  h.host.pump.At(start + 50, [&] { inputAt = h.host.clock.NowMs(); });
  h.fx->RevealTransition(5);  // blinds: many paced steps
  const int64_t took = h.host.clock.NowMs() - start;
  ASSERT_GE(took, 500);
  // One tick per interval that fell due during the half, each run at a yield.
  EXPECT_GE(ticks, took / 20 - 1);
  EXPECT_LE(ticks, took / 20);
  EXPECT_GE(inputAt, start + 50);
  EXPECT_LT(inputAt, start + 52);
}

TEST(EffectFrameworkTest, EffectDelayPausesWithoutYielding) {
  EffectHarness h;
  h.settings.DelayFactor = 10;
  const int yields = h.host.pump.yields;
  const int64_t before = h.host.clock.NowMicros();
  for (int i = 0; i < 20; ++i) h.fx->EffectDelay(300);
  h.fx->Yield();
  EXPECT_GT(h.host.clock.NowMicros(), before);
  EXPECT_EQ(h.host.pump.yields, yields + 1);
}

TEST(EffectFrameworkTest, LargerDelayFactorsPauseLonger) {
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

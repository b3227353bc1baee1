// The effect table as a viewer meets it: every effect brings the picture on screen
// and the erase that ends it leaves the screen black, the timed ones tick as their
// rows say and never faster for a slower transition speed; and the queries the
// sequencer asks. What each rule means for a run (the variants drawn, the erase
// forced after an animation, a single picture left alone, the size a picture loads
// at) is the sequencer's and the loader's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

TEST(EffectTableTest, NumbersOutsideTheTableHaveNoRuleAndLoadForTheScreen) {
  for (int16_t n : {int16_t(0), int16_t(-1), int16_t(26), RandomEffect}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(EffectInfo(n).reveal.run, nullptr);
    EXPECT_EQ(EffectInfo(n).erase.run, nullptr);
    EXPECT_FALSE(RunsOnTimers(n));
    EXPECT_FALSE(UsesFrameStrip(n));
    EXPECT_TRUE(LoadScales(n));
    EXPECT_EQ(LoadFactor(n), 1.0);
    EXPECT_FALSE(RefusedWithOnePicture(n));
    EXPECT_TRUE(MayBeRandomErase(n));
    EXPECT_EQ(ForcedEraseAfter(n, false), 0);
    EXPECT_TRUE(Variants(n).empty());
    EXPECT_EQ(PickVariant(n, 2, 3), n);
  }
}

TEST(EffectTableTest, ARunningFloatForcesTheFloatFillEraseWhateverCameBefore) {
  for (int16_t prev : {0, 2, 9, 13, 16, 21, 23, 99})
    EXPECT_EQ(ForcedEraseAfter(prev, true), 16) << prev;
  // A float whose timer has stopped needs no erase of its own.
  for (int16_t prev : {9, 15, 16}) EXPECT_EQ(ForcedEraseAfter(prev, false), 0) << prev;
}

TEST(EffectTableTest, PickVariantTakesThePairDrawForPairsAndTheTripleDrawForTriples) {
  const struct {
    int16_t n, r2, r3, picked;
  } cases[] = {
      {2, 1, 3, 2},   {2, 2, 1, 8},   {3, 2, 2, 7},   {3, 1, 2, 3},   {5, 2, 1, 4},
      {5, 1, 3, 5},   {11, 2, 3, 12}, {11, 1, 1, 11}, {18, 2, 1, 18}, {18, 1, 2, 19},
      {18, 2, 3, 20}, {8, 2, 2, 8},   {4, 2, 3, 4},   {12, 2, 3, 12}, {19, 2, 3, 19},
      // Draws out of their range take the first variant.
      {2, 0, 1, 2},   {2, 3, 1, 2},   {18, 1, 0, 18}, {18, 1, 4, 18},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PickVariant(c.n, c.r2, c.r3), c.picked) << c.n << " " << c.r2 << " " << c.r3;
}

TEST(EffectTableTest, VariantsStayInTheirFamily) {
  for (const EffectRow& row : EffectRows()) {
    ASSERT_FALSE(Variants(row.number).empty());
    EXPECT_EQ(Variants(row.number)[0], row.number);
    for (int16_t v : Variants(row.number)) {
      EXPECT_STREQ(EffectInfo(v).caption, row.caption) << row.number << " " << v;
      EXPECT_EQ(EffectInfo(v).family, row.family) << row.number << " " << v;
    }
  }
}

int64_t Lit(const Surface& s) {
  int64_t n = 0;
  for (uint32_t p : s.pixels()) n += p != kBlack;
  return n;
}

// What the window shows of a timed reveal that has had a few ticks: the floats'
// last-drawn copy is the whole picture; the flying copies have appeared; a zoom,
// once its zoom-in ends, rests on the picture fitted to its last frame, centred.
void ExpectThePictureShows(TimedEffectHarness& h, const EffectRow& row) {
  const Scene& s = h.scene;
  switch (row.family) {
    case Family::Float: {
      const auto& f = h.fx->floating();
      const size_t last = size_t(h.fx->FloaterCount - 1);
      const Rect at{s.ToPxX(f.FloatX[last]), s.ToPxY(f.FloatY[last]), h.picture().width(),
                    h.picture().height()};
      EXPECT_TRUE(RegionIs(s.form1, at, h.picture(), 0, 0));
      break;
    }
    case Family::Zoom:
    case Family::CornerZoom: {
      Timer* in = h.fx->TimersOf(row.family)[0];
      for (int i = 0; i < 20 && in->enabled(); ++i) h.Tick();
      ASSERT_FALSE(in->enabled());
      const Rect last = h.FrameRect(9);
      const Rect at{(s.form1.width() - last.w) / 2, (s.form1.height() - last.h) / 2, last.w,
                    last.h};
      EXPECT_TRUE(RegionIs(s.form1, at, Scaled(h.picture(), last.w, last.h), 0, 0));
      break;
    }
    default:
      EXPECT_GT(Lit(s.form1), 0);
  }
}

// The dispatch runs what the rows say: a step reveal ends with the whole picture on the
// shown picture and no timer running; a timed reveal hides the shown picture and leaves its
// timer running; and the erase a random run is forced to after it stops every timer and
// resets the shared state.
TEST(EffectTableTest, RevealsRunAsTheirFamilySaysAndTheForcedEraseEndsThem) {
  for (const EffectRow& row : EffectRows()) {
    const int16_t n = row.number;
    SCOPED_TRACE("effect " + std::to_string(n));
    TimedEffectHarness h(320, 240);
    ASSERT_TRUE(h.Prepare(160, 120, n));
    // The frame strip effects put their frames into the next picture, the others the
    // picture.
    EXPECT_EQ(h.scene.nextPicture.SamePixels(h.picture()), !UsesFrameStrip(n));
    h.scene.shownPicture.visible = false;
    if (UsesFrameStrip(n)) {
      h.scene.SetShownSizePx(0, 0);
      h.scene.blankPicture.Reset(0, 0);
    }
    h.fx->RevealTransition(n);
    const WindowTimers& t = h.timers;
    const Timer* timers[] = {&t.floatTick, &t.flyingTick, &t.cornerZoomIn,
                             &t.cornerZoomOut, &t.zoomIn, &t.zoomOut};
    auto running = [&] {
      int k = 0;
      for (const Timer* timer : timers) k += timer->enabled() ? 1 : 0;
      return k;
    };
    if (RunsOnTimers(n)) {
      EXPECT_FALSE(h.scene.shownPicture.visible);
      EXPECT_EQ(running(), 1);
      // Let it animate a little before the change.
      for (int i = 0; i < 5; ++i) h.Tick();
      ExpectThePictureShows(h, row);
    } else {
      EXPECT_TRUE(h.scene.shownPicture.visible);
      EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
      EXPECT_EQ(running(), 0);
    }
    const int16_t forced = ForcedEraseAfter(n, h.timers.floatTick.enabled());
    h.fx->EraseTransition(forced != 0 ? forced : n);
    EXPECT_EQ(running(), 0);
    EXPECT_FALSE(h.fx->LeaveTrails);
    EXPECT_EQ(h.fx->FloaterCount, 1);
    if (!RunsOnTimers(n)) {
      EXPECT_TRUE(AllBlack(h.scene.shownPicture.surface));
    }
    // Nothing of the old picture is left for the next one.
    EXPECT_TRUE(AllBlack(h.scene.form1));
    EXPECT_TRUE(!h.scene.shownPicture.visible || AllBlack(h.scene.shownPicture.surface));
  }
}

// A timed effect's timers run at what its row asks (the frame-strip effects at
// 20 x DelayFactor ms, the floats at 20 ms), as the saver window gives them at
// start-up or the reveal does; and, as for every step half's pause, a higher
// DelayFactor never makes them faster.
TEST(EffectTableTest, TimedEffectsTickAsTheirRowsSayAndNeverFasterWhenSlowed) {
  for (const EffectRow& row : EffectRows()) {
    int32_t previous = 0;
    for (int16_t df : {1, 2, 5, 10}) {
      SCOPED_TRACE("effect " + std::to_string(row.number) + ", DelayFactor " + std::to_string(df));
      TimedEffectHarness h(320, 240);
      h.settings.DelayFactor = df;
      h.fx->SetTickIntervals();
      ASSERT_TRUE(h.Prepare(160, 120, row.number));
      h.fx->RevealTransition(row.number);
      int running = 0;
      for (const Timer* t : h.fx->TimersOf(row.family)) {
        if (!t) continue;
        EXPECT_EQ(t->interval(), row.ticking.For(df)) << t->name();
        running += t->enabled();
      }
      if (!RunsOnTimers(row.number)) {
        EXPECT_EQ(row.ticking.For(df), 0);
        continue;
      }
      EXPECT_EQ(running, 1);
      EXPECT_GT(row.ticking.For(df), 0);
      EXPECT_GE(row.ticking.For(df), previous);
      previous = row.ticking.For(df);
    }
  }
  EXPECT_EQ(EffectInfo(21).ticking.For(5), 100);
  EXPECT_EQ(EffectInfo(9).ticking.For(5), 20);
}

// The halves' pause arguments follow DelayFactor as the rows say.
TEST(EffectTableTest, PausesGrowWithDelayFactorWhereTheRowsSaySo) {
  const struct {
    int16_t n;
    int16_t at1, at5, at10;
  } cases[] = {{2, 300, 300, 300}, {3, 3, 3, 3},     {4, 10, 10, 10},   {6, 200, 200, 200},
               {7, 1, 1, 1},       {10, 10, 50, 100}, {11, 15, 75, 150}, {12, 15, 75, 150},
               {17, 0, 2, 5},      {24, 20, 100, 200}, {25, 20, 100, 200}};
  for (const auto& c : cases)
    for (const EffectHalf* half : {&EffectInfo(c.n).reveal, &EffectInfo(c.n).erase}) {
      EXPECT_EQ(half->pause.For(1), c.at1) << c.n;
      EXPECT_EQ(half->pause.For(5), c.at5) << c.n;
      EXPECT_EQ(half->pause.For(10), c.at10) << c.n;
    }
  // Rounded half to even: 3 / 2 and 5 / 2 both give 2, 7 / 2 and 9 / 2 give 4.
  const Pause spiral = EffectInfo(17).reveal.pause;
  EXPECT_EQ(spiral.For(3), 2);
  EXPECT_EQ(spiral.For(7), 4);
  EXPECT_EQ(spiral.For(9), 4);
}

}  // namespace
}  // namespace bf::test

// The effect table: the traits of all 25 effects pinned against accidental edits,
// the queries the sequencer asks, and the dispatch doing what the rows say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

struct Expected {
  int16_t n;
  const char *reveal, *erase;
  bool timers, strip;
  double loadFactor;
  bool loadScales, refused, randomErase;
  int16_t forcedAfter;  // ForcedEraseAfter(n) with no float running
  std::vector<int16_t> variants;
};

constexpr bool Y = true, N = false;

const Expected kExpected[] = {
    // n, the routines; then: runs on timers, uses the frame strip, load factor, load
    // scales, refused with one picture, may be a random erase, the erase forced
    // after it, variants.
    { 1, "ShowWhole",        "ClearWhole",        N, N, 1.0,  Y, N, Y, 0,  {1}},
    { 2, "CurtainColumnsIn", "CurtainColumnsOut", N, N, 1.0,  Y, N, Y, 0,  {2, 8}},
    { 3, "RandomBlocks",     "RandomBlocks",      N, N, 1.0,  Y, N, Y, 0,  {3, 7}},
    { 4, "BlindsColumns",    "BlindsColumns",     N, N, 1.0,  Y, N, Y, 0,  {4}},
    { 5, "BlindsRows",       "BlindsRows",        N, N, 1.0,  Y, N, Y, 0,  {5, 4}},
    { 6, "SlideIn",          "WipeColumns",       N, N, 1.0,  Y, N, Y, 0,  {6}},
    { 7, "RandomBlocks",     "RandomBlocks",      N, N, 1.0,  Y, N, Y, 0,  {7}},
    { 8, "CurtainRowsIn",    "CurtainRowsOut",    N, N, 1.0,  Y, N, Y, 0,  {8}},
    { 9, "StartFloat",       "StopFloat",         Y, N, 0.5,  Y, Y, N, 0,  {9}},
    {10, "DiamondRings",     "DiamondRings",      N, N, 1.0,  Y, N, Y, 0,  {10}},
    {11, "CombRows",         "CombRows",          N, N, 1.0,  Y, N, Y, 0,  {11, 12}},
    {12, "CombColumns",      "CombColumns",       N, N, 1.0,  Y, N, Y, 0,  {12}},
    {13, "StartFlying",      "StopFlying",        Y, Y, 1.0,  N, Y, N, 14, {13}},
    {14, "StartFlying",      "StopFlying",        Y, Y, 1.0,  N, Y, N, 14, {14}},
    {15, "StartFloat",       "StopFloat",         Y, N, 0.25, Y, Y, N, 0,  {15}},
    {16, "StartFloat",       "StopFloat",         Y, N, 0.25, Y, N, Y, 0,  {16}},
    {17, "SpiralIn",         "SpiralOut",         N, N, 1.0,  Y, N, Y, 0,  {17}},
    {18, "DiagonalSweep",    "DiagonalSweep",     N, N, 1.0,  Y, N, Y, 0,  {18, 19, 20}},
    {19, "DiagonalSweep",    "DiagonalSweep",     N, N, 1.0,  Y, N, Y, 0,  {19}},
    {20, "DiagonalSweep",    "DiagonalSweep",     N, N, 1.0,  Y, N, Y, 0,  {20}},
    {21, "StartZoom",        "FinishZoom",        Y, Y, 1.0,  N, N, N, 21, {21}},
    {22, "StartCornerZoom",  "FinishCornerZoom",  Y, Y, 1.0,  N, N, N, 22, {22}},
    {23, "StartCornerZoom",  "FinishCornerZoom",  Y, Y, 1.0,  N, N, N, 22, {23}},
    {24, "CircleOut",        "CircleOut",         N, N, 1.0,  Y, N, Y, 0,  {24}},
    {25, "Raindrops",        "Raindrops",         N, N, 1.0,  Y, N, Y, 0,  {25}},
};

TEST(EffectTableTest, EveryEffectHasItsPinnedTraits) {
  ASSERT_EQ(std::size(kExpected), size_t(kEffectRows));
  ASSERT_EQ(EffectRows().size(), size_t(kEffectRows));
  for (const Expected& e : kExpected) {
    const EffectRow& row = EffectInfo(e.n);
    SCOPED_TRACE("effect " + std::to_string(e.n));
    EXPECT_EQ(row.number, e.n);
    EXPECT_STREQ(row.reveal.routine, e.reveal);
    EXPECT_STREQ(row.erase.routine, e.erase);
    EXPECT_EQ(RunsOnTimers(e.n), e.timers);
    EXPECT_EQ(UsesFrameStrip(e.n), e.strip);
    EXPECT_EQ(LoadFactor(e.n), e.loadFactor);
    EXPECT_EQ(LoadScales(e.n), e.loadScales);
    EXPECT_EQ(RefusedWithOnePicture(e.n), e.refused);
    EXPECT_EQ(MayBeRandomErase(e.n), e.randomErase);
    EXPECT_EQ(ForcedEraseAfter(e.n, false), e.forcedAfter);
    const std::span<const int16_t> v = Variants(e.n);
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.end()), e.variants);
  }
}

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

// The dispatch runs what the rows say: a step reveal ends with the whole picture
// on Picture2 and no timer running; a timed reveal hides Picture2 and leaves its
// timer running; and the erase a random run is forced to after it stops every
// timer and resets the shared state.
TEST(EffectTableTest, RevealsRunAsTheirFamilySaysAndTheForcedEraseEndsThem) {
  for (const EffectRow& row : EffectRows()) {
    const int16_t n = row.number;
    SCOPED_TRACE("effect " + std::to_string(n));
    TimedEffectHarness h(320, 240);
    ASSERT_TRUE(h.Prepare(160, 120, n));
    // The frame strip effects put their frames into Picture1, the others the picture.
    EXPECT_EQ(h.scene.picture1.SamePixels(h.picture()), !UsesFrameStrip(n));
    h.scene.picture2.visible = false;
    if (UsesFrameStrip(n)) {
      h.scene.SetPicture2SizePx(0, 0);
      h.scene.picture3.Reset(0, 0);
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
      EXPECT_FALSE(h.scene.picture2.visible);
      EXPECT_EQ(running(), 1);
      // Let it animate a little before the change.
      for (int i = 0; i < 5; ++i) h.Tick();
    } else {
      EXPECT_TRUE(h.scene.picture2.visible);
      EXPECT_TRUE(h.scene.picture2.surface.SamePixels(h.picture()));
      EXPECT_EQ(running(), 0);
    }
    const int16_t forced = ForcedEraseAfter(n, h.timers.floatTick.enabled());
    h.fx->EraseTransition(forced != 0 ? forced : n);
    EXPECT_EQ(running(), 0);
    EXPECT_FALSE(h.fx->LeaveTrails);
    EXPECT_EQ(h.fx->FloaterCount, 1);
    if (!RunsOnTimers(n)) {
      EXPECT_TRUE(AllBlack(h.scene.picture2.surface));
    }
  }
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

// The strip and block transitions on the virtual host: Curtains (2, 8), Blocks (3,
// 7), Blinds (4, 5), Slides (6), Strips (11, 12) and Diagonal (18, 19, 20), both
// halves, pixel for pixel. The invariants run over a table of picture and screen
// sizes; the geometry is pinned on the sizes whose numbers are known by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/pacing.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

constexpr uint32_t kSentinel = 0xFF123456u;

struct Half {
  int16_t effect;
  bool reveal;
  // Whether the half makes the shown picture visible before its first copy.
  bool showsFirst;
};

const Half kHalves[] = {
    {2, true, true},   {2, false, false},  {3, true, true},   {3, false, false},
    {4, true, true},   {4, false, true},   {5, true, true},   {5, false, true},
    {6, true, true},   {6, false, true},   {7, true, true},   {7, false, false},
    {8, true, true},   {8, false, false},  {11, true, true},  {11, false, false},
    {12, true, true},  {12, false, false}, {18, true, true},  {18, false, true},
    {19, true, true},  {19, false, true},  {20, true, true},  {20, false, true},
};

struct SizeCase {
  int32_t screenW, screenH, w, h;
};

const SizeCase kSizes[] = {
    {640, 480, 640, 480},   {1920, 1080, 1920, 1080}, {640, 480, 333, 177},
    {640, 480, 1, 1},       {1024, 768, 1000, 3},     {1024, 768, 3, 700},
    {640, 480, 2, 2},       {640, 480, 13, 37},       {640, 480, 335, 12},
    {1920, 1080, 675, 1080}, {1024, 768, 260, 700},
};

std::string Describe(const Half& half, int32_t w, int32_t h, int16_t df = 5) {
  return "effect " + std::to_string(half.effect) + (half.reveal ? " reveal " : " erase ") +
         std::to_string(w) + "x" + std::to_string(h) + " DelayFactor " + std::to_string(df);
}

// Shows the picture at once, as the previous reveal would have left it.
void ShowPicture(EffectHarness& h) { h.fx->RevealTransition(1); }

void RunHalf(EffectHarness& h, const Half& half) {
  half.reveal ? h.fx->RevealTransition(half.effect) : h.fx->EraseTransition(half.effect);
}

// One step of an effect as seen at its yield: the copies made since the last one,
// as asked (before clipping), and the virtual time.
struct Step {
  std::vector<Rect> copies;
  int64_t at;
};

class StepRecorder {
 public:
  explicit StepRecorder(EffectHarness& h) : h_(h) {
    h.fx->onCopy = [this](const Rect& r) { pending_.push_back(r); };
    h.host.pump.onYield = [this] {
      steps.push_back({std::move(pending_), h_.host.clock.NowMicros()});
      pending_.clear();
    };
  }
  // Every copy in order, wherever its step ended.
  std::vector<Rect> Copies() const {
    std::vector<Rect> all;
    for (const Step& s : steps) all.insert(all.end(), s.copies.begin(), s.copies.end());
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
  }
  std::vector<Step> steps;

 private:
  EffectHarness& h_;
  std::vector<Rect> pending_;
};

TEST(StripEffectsTest, EveryHalfEndsWholeAndDrawsOnlyOnPicture2) {
  for (const SizeCase& s : kSizes)
    for (const Half& half : kHalves) {
      const std::string what = Describe(half, s.w, s.h);
      EffectHarness h(s.screenW, s.screenH);
      h.SetPicture(s.w, s.h);
      if (!half.reveal) {
        ShowPicture(h);
        h.scene.form1.Clear(kSentinel);
      }
      RunHalf(h, half);
      const Surface& p2 = h.scene.shownPicture.surface;
      EXPECT_TRUE(h.scene.shownPicture.visible) << what;
      ASSERT_EQ(p2.width(), s.w) << what;
      ASSERT_EQ(p2.height(), s.h) << what;
      if (half.reveal) {
        EXPECT_TRUE(p2.SamePixels(h.picture())) << what;
        EXPECT_TRUE(AllOf(h.scene.form1, kBlack)) << what;
      } else {
        EXPECT_TRUE(AllOf(p2, kBlack)) << what;
        EXPECT_TRUE(AllOf(h.scene.form1, kSentinel)) << what;
      }
      EXPECT_TRUE(h.scene.nextPicture.SamePixels(h.picture())) << what;
      EXPECT_EQ(h.scene.blankPicture.width(), s.w) << what;
      EXPECT_EQ(h.scene.blankPicture.height(), s.h) << what;
      EXPECT_TRUE(AllOf(h.scene.blankPicture, kBlack)) << what;
    }
}

TEST(StripEffectsTest, DiagonalEndsWholeAtEveryDelayFactor) {
  // The cell height, and with it the grid, changes with DelayFactor.
  const SizeCase sizes[] = {{640, 480, 640, 480},  {640, 480, 1, 1},       {1024, 768, 1000, 3},
                            {1024, 768, 3, 700},   {1024, 768, 260, 700},  {640, 480, 333, 177},
                            {1920, 1080, 675, 1080}};
  for (const SizeCase& s : sizes)
    for (int16_t df = 1; df <= 10; ++df)
      for (const Half& half : kHalves) {
        if (half.effect < 18) continue;
        const std::string what = Describe(half, s.w, s.h, df);
        EffectHarness h(s.screenW, s.screenH);
        h.settings.DelayFactor = df;
        h.SetPicture(s.w, s.h);
        if (!half.reveal) ShowPicture(h);
        RunHalf(h, half);
        if (half.reveal)
          EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << what;
        else
          EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack)) << what;
      }
}

TEST(StripEffectsTest, ErasesCopyFromPicture3) {
  for (const Half& half : kHalves) {
    if (half.reveal) continue;
    const std::string what = Describe(half, 333, 177);
    EffectHarness h;
    h.SetPicture(333, 177);
    ShowPicture(h);
    h.scene.blankPicture.Clear(kSentinel);
    RunHalf(h, half);
    EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kSentinel)) << what;
  }
}

TEST(StripEffectsTest, RevealsShowPicture2FirstAndOnlyTheSaidErasesDo) {
  for (const Half& half : kHalves) {
    const std::string what = Describe(half, 200, 100);
    EffectHarness h;
    h.SetPicture(200, 100);
    if (!half.reveal) ShowPicture(h);
    h.scene.shownPicture.visible = false;
    std::vector<bool> visibleAtCopy;
    h.fx->onCopy = [&](const Rect&) { visibleAtCopy.push_back(h.scene.shownPicture.visible); };
    RunHalf(h, half);
    ASSERT_FALSE(visibleAtCopy.empty()) << what;
    EXPECT_EQ(visibleAtCopy.front(), half.showsFirst) << what;
  }
}

TEST(StripEffectsTest, ExitStopsEveryHalfWithinOneStep) {
  for (const Half& half : kHalves) {
    const std::string what = Describe(half, 640, 480);
    int64_t total = 0;
    {
      EffectHarness h;
      h.SetPicture(640, 480);
      if (!half.reveal) ShowPicture(h);
      const int64_t before = h.fx->copies;
      RunHalf(h, half);
      total = h.fx->copies - before;
    }
    EffectHarness h;
    h.SetPicture(640, 480);
    if (!half.reveal) ShowPicture(h);
    const int64_t start = h.fx->copies;
    int64_t copiesAtExit = -1;
    int yieldsAtExit = -1;
    h.host.pump.onYield = [&] {
      if (h.exitRequested || h.fx->copies - start < total / 2) return;
      h.exitRequested = true;
      copiesAtExit = h.fx->copies;
      yieldsAtExit = h.host.pump.yields;
    };
    RunHalf(h, half);
    ASSERT_GE(copiesAtExit, 0) << what;
    EXPECT_EQ(h.fx->copies, copiesAtExit) << what;
    EXPECT_EQ(h.host.pump.yields, yieldsAtExit) << what;
    // Left partly drawn.
    if (half.reveal)
      EXPECT_FALSE(h.scene.shownPicture.surface.SamePixels(h.picture())) << what;
    else
      EXPECT_FALSE(AllOf(h.scene.shownPicture.surface, kBlack)) << what;
  }
}

TEST(StripEffectsTest, LargerDelayFactorsMakeEveryHalfSlower) {
  for (const Half& half : kHalves) {
    int64_t previous = 0;
    for (int16_t df : {1, 5, 10}) {
      EffectHarness h;
      h.settings.DelayFactor = df;
      h.SetPicture(640, 480);
      if (!half.reveal) ShowPicture(h);
      const int64_t t0 = h.host.clock.NowMicros();
      RunHalf(h, half);
      const int64_t took = h.host.clock.NowMicros() - t0;
      EXPECT_GT(took, previous) << Describe(half, 640, 480, df);
      previous = took;
    }
  }
}

TEST(StripEffectsTest, BlindsRowsOn480RowsMake20PassesOf27Blinds19Apart) {
  EffectHarness h;
  h.SetPicture(640, 480);
  StepRecorder rec(h);
  Blinds(*h.fx, h.scene.nextPicture, Axis::Rows, 25, 10);
  ASSERT_EQ(rec.steps.size(), 20u * 27u);
  for (size_t k = 0; k < rec.steps.size(); ++k) {
    const int32_t pass = int32_t(k / 27), blind = int32_t(k % 27);
    ASSERT_EQ(rec.steps[k].copies.size(), 1u) << k;
    EXPECT_EQ(rec.steps[k].copies[0], (Rect{0, 19 * blind, 640, pass + 1})) << k;
  }
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(StripEffectsTest, BlindsColumnsOn640ColumnsPutTheLastBlindAt650) {
  EffectHarness h;
  h.SetPicture(640, 480);
  StepRecorder rec(h);
  Blinds(*h.fx, h.scene.nextPicture, Axis::Columns, 25, 10);
  // bw = 25: 26 passes of 27 blinds.
  ASSERT_EQ(rec.steps.size(), 26u * 27u);
  for (size_t k = 0; k < rec.steps.size(); ++k) {
    const int32_t pass = int32_t(k / 27), blind = int32_t(k % 27);
    ASSERT_EQ(rec.steps[k].copies.size(), 1u) << k;
    EXPECT_EQ(rec.steps[k].copies[0], (Rect{25 * blind, 0, pass + 1, 480})) << k;
  }
  EXPECT_EQ(rec.steps.back().copies[0].x, 650);
}

TEST(StripEffectsTest, BlindsOnShortPicturesGrowUntilTheyReachTheBottom) {
  // 12 rows: the blind height rounds to 0, so all blinds start at row 0.
  {
    EffectHarness h;
    h.SetPicture(200, 12);
    StepRecorder rec(h);
    Blinds(*h.fx, h.scene.nextPicture, Axis::Rows, 25, 10);
    ASSERT_EQ(rec.steps.size(), 12u * 27u);
    EXPECT_EQ(rec.steps.back().copies[0], (Rect{0, 0, 200, 12}));
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
  }
  // 37 rows: blinds 1 row apart would stop at 2 rows, the last one at row 26 then
  // ends at row 28; it grows on to row 37 instead.
  {
    EffectHarness h;
    h.SetPicture(200, 37);
    StepRecorder rec(h);
    Blinds(*h.fx, h.scene.nextPicture, Axis::Rows, 25, 10);
    ASSERT_EQ(rec.steps.size(), 11u * 27u);
    EXPECT_EQ(rec.steps.back().copies[0], (Rect{0, 26, 200, 11}));
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
  }
}

TEST(StripEffectsTest, CurtainColumnsInOpensFromTheRoundedCentre) {
  // 333 / 2 = 166.5 rounds to 166, 335 / 2 = 167.5 to 168 (halves go to even).
  for (auto [w, centre] : {std::pair{333, 166}, std::pair{335, 168}}) {
    EffectHarness h;
    h.SetPicture(w, 100);
    StepRecorder rec(h);
    Curtains(*h.fx, h.scene.nextPicture, Axis::Columns, true, 7, 300);
    ASSERT_FALSE(rec.steps.empty());
    EXPECT_EQ(rec.steps[0].copies, (std::vector<Rect>{{centre, 0, 7, 100}, {centre, 0, 7, 100}}));
    EXPECT_EQ(rec.steps[1].copies,
              (std::vector<Rect>{{centre + 7, 0, 7, 100}, {centre - 7, 0, 7, 100}}));
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
  }
}

TEST(StripEffectsTest, CurtainColumnsOutComparesWithTheExactHalfWidth) {
  // W = 335: the loop runs while l < 174.5 or r >= 160.5, 25 steps; with the
  // half width cut to 167 it would run a 26th for r = 160.
  EffectHarness h;
  h.SetPicture(335, 100);
  ShowPicture(h);
  StepRecorder rec(h);
  Curtains(*h.fx, h.scene.blankPicture, Axis::Columns, false, 7, 300);
  ASSERT_EQ(rec.steps.size(), 25u);
  EXPECT_EQ(rec.steps[0].copies, (std::vector<Rect>{{0, 0, 7, 100}, {335, 0, 7, 100}}));
  EXPECT_EQ(rec.steps[24].copies, (std::vector<Rect>{{168, 0, 7, 100}, {167, 0, 7, 100}}));
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
}

TEST(StripEffectsTest, CurtainRowsOutStartsWithAStripAboveThePicture) {
  EffectHarness h;
  h.SetPicture(640, 480);
  ShowPicture(h);
  StepRecorder rec(h);
  Curtains(*h.fx, h.scene.blankPicture, Axis::Rows, false, 7, 300);
  // t runs from -7 while t <= 240 (36 strips), b from 480 while b > 240.
  ASSERT_EQ(rec.steps.size(), 36u);
  EXPECT_EQ(rec.steps[0].copies, (std::vector<Rect>{{0, -7, 640, 7}, {0, 480, 640, 7}}));
  EXPECT_EQ(rec.steps[1].copies, (std::vector<Rect>{{0, 0, 640, 7}, {0, 473, 640, 7}}));
  EXPECT_EQ(rec.steps[35].copies, (std::vector<Rect>{{0, 238, 640, 7}, {0, 235, 640, 7}}));
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
}

TEST(StripEffectsTest, CurtainRowsInOpensFromTheIntegerPartOfTheMiddle) {
  EffectHarness h;
  h.SetPicture(100, 177);  // 88.5: the integer part is 88
  StepRecorder rec(h);
  Curtains(*h.fx, h.scene.nextPicture, Axis::Rows, true, 7, 300);
  ASSERT_FALSE(rec.steps.empty());
  EXPECT_EQ(rec.steps[0].copies, (std::vector<Rect>{{0, 88, 100, 7}, {0, 88, 100, 7}}));
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(StripEffectsTest, RandomBlocksOn640x480DoublesTheBlockOverEightPasses) {
  EffectHarness h;
  h.SetPicture(640, 480);
  StepRecorder rec(h);
  RandomBlocks(*h.fx, h.scene.nextPicture, true, 10, 3);
  // Blocks per pass: the count runs while below 1.5 x (cols + 1) x (rows + 1):
  // 4777.5, 1237.5, 331.5, 94.5, 30, 13.5, 6 and 1.5 (cols = rows = 0 at 1280).
  const int expected[8] = {4778, 1238, 332, 95, 30, 14, 6, 2};
  const std::vector<Rect> copies = rec.Copies();
  ASSERT_EQ(copies.size(), 6495u);  // nothing left over for a final pass
  EXPECT_EQ(rec.steps.size(), copies.size());
  size_t k = 0;
  for (int pass = 0; pass < 8; ++pass) {
    const int32_t size = 10 << pass;
    const int32_t cols = RoundHalfEven(640.0 / size), rows = RoundHalfEven(480.0 / size);
    for (int n = 0; n < expected[pass]; ++n, ++k) {
      const Rect& r = copies[k];
      ASSERT_EQ(r.w, size) << pass << " " << n;
      ASSERT_EQ(r.h, size) << pass << " " << n;
      ASSERT_EQ(r.x % size, 0);
      ASSERT_EQ(r.y % size, 0);
      ASSERT_LE(r.x / size, cols);
      ASSERT_LE(r.y / size, rows);
    }
  }
  EXPECT_EQ(copies[6493], (Rect{0, 0, 1280, 1280}));
  EXPECT_EQ(copies[6494], (Rect{0, 0, 1280, 1280}));
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(StripEffectsTest, RandomBlocksDrawsFromThePlatformNumbersAndLeavesTheGeneratorAlone) {
  EffectHarness h;
  h.SetPicture(640, 480);
  // Column draw, then row draw. 0.5 / 64 x 64 = 0.5 rounds to 0, 1.5 / 64 x 64 to 2.
  const std::vector<double> script = {0.5 / 64, 0.5, 1.5 / 64, 0.0, 0.999, 0.999};
  auto next = std::make_shared<size_t>(0);
  h.uniform = [script, next] { return script[(*next)++ % script.size()]; };
  StepRecorder rec(h);
  h.fx->RevealTransition(3);
  const std::vector<Rect> copies = rec.Copies();
  ASSERT_GE(copies.size(), 3u);
  EXPECT_EQ(copies[0], (Rect{0, 240, 10, 10}));
  EXPECT_EQ(copies[1], (Rect{20, 0, 10, 10}));
  EXPECT_EQ(copies[2], (Rect{640, 480, 10, 10}));  // the overhanging corner cell
  RandomGenerator fresh;
  fresh.SeedRandom("01-02-200312:34:56");
  EXPECT_EQ(h.rng.NextRandom(), fresh.NextRandom());
}

TEST(StripEffectsTest, RandomBlocksCopiesTheCellsNoBlockHitLast) {
  // At 1920 x 1080 the last pass's blocks of 1280 may all miss the picture.
  for (double draw : {0.9999, 0.0})
    for (bool reveal : {true, false}) {
      EffectHarness h(1920, 1080);
      h.SetPicture(1920, 1080);
      h.uniform = [draw] { return draw; };
      if (!reveal) ShowPicture(h);
      StepRecorder rec(h);
      reveal ? h.fx->RevealTransition(3) : h.fx->EraseTransition(3);
      // 31556 + 8003 + 2058 + 563 + 156 + 42 + 18 + 9 random blocks.
      const std::vector<Rect> copies = rec.Copies();
      const size_t random = 42405;
      ASSERT_GT(copies.size(), random) << draw;
      if (draw == 0.0) {
        // All blocks at (0, 0): left uncovered is everything right of 1280, row by row.
        ASSERT_EQ(copies.size() - random, 64u * 108u);
        EXPECT_EQ(copies[random], (Rect{1280, 0, 10, 10}));
        EXPECT_EQ(copies[random + 64], (Rect{1280, 10, 10, 10}));
        EXPECT_EQ(copies.back(), (Rect{1910, 1070, 10, 10}));
      } else {
        // Every block on the overhanging cells: the whole grid is left.
        EXPECT_EQ(copies.size() - random, 192u * 108u);
      }
      if (reveal)
        EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << draw;
      else
        EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack)) << draw;
    }
}

TEST(StripEffectsTest, SlideInMovesThePictureRightAndChargesOnlyWhatIsDrawn) {
  EffectHarness h;
  h.SetPicture(640, 480);
  StepRecorder rec(h);
  const int64_t t0 = h.host.clock.NowMicros();
  h.fx->RevealTransition(6);
  ASSERT_EQ(rec.steps.size(), 81u);
  for (size_t k = 0; k < rec.steps.size(); ++k)
    EXPECT_EQ(rec.steps[k].copies, (std::vector<Rect>{{-640 + 8 * int32_t(k), 0, 640, 480}}))
        << k;
  // SlideIn(80, 200) at DelayFactor 5: 25000 units per pause. The first copy lies
  // wholly left of the surface and draws nothing, so its step, pause and all, costs
  // nothing; the second draws one column strip, the last all of it.
  const double pause = pacing::PauseMicros(25000);
  EXPECT_NEAR(double(rec.steps[0].at - t0), 0.0, 1.0);
  EXPECT_NEAR(double(rec.steps[1].at - rec.steps[0].at), pause + pacing::CopyMicros(8 * 480),
              1.0);
  EXPECT_NEAR(double(rec.steps[80].at - rec.steps[79].at), pause + pacing::CopyMicros(640 * 480),
              1.0);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(StripEffectsTest, SlideInRoundsTheFractionalSteps) {
  // 333 / 80 = 4.1625 per step: step 2 at -333 + 8.325 = -324.675, rounded -325;
  // step 60 at -83.25, rounded -83.
  EffectHarness h;
  h.SetPicture(333, 100);
  StepRecorder rec(h);
  h.fx->RevealTransition(6);
  ASSERT_EQ(rec.steps.size(), 81u);
  EXPECT_EQ(rec.steps[2].copies[0].x, -325);
  EXPECT_EQ(rec.steps[60].copies[0].x, -83);
  EXPECT_EQ(rec.steps[80].copies[0].x, 0);
}

TEST(StripEffectsTest, WipeColumnsCoversFromTheLeftOneStripPerStep) {
  EffectHarness h;
  h.SetPicture(333, 100);
  ShowPicture(h);
  StepRecorder rec(h);
  h.fx->EraseTransition(6);
  // cols = 333 / 5 = 66.6 rounds to 67: strips 0 to 67.
  ASSERT_EQ(rec.steps.size(), 68u);
  for (size_t k = 0; k < rec.steps.size(); ++k)
    EXPECT_EQ(rec.steps[k].copies, (std::vector<Rect>{{5 * int32_t(k), 0, 5, 100}})) << k;
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
}

// The comb by axis on 640 x 480. Rows: every step adds a column of cells, 4 wide
// and 8 high, even rows from the left and odd rows from the right; columns: the same
// turned a quarter, every step a row of cells, 8 wide and 4 high, even columns from
// the top and odd ones from the bottom. Along the axis a step moves 4, across it a
// cell is 8, and the odd cells come from the far edge.
TEST(StripEffectsTest, CombFillsEvenLinesFromOneEdgeAndOddLinesFromTheOther) {
  struct Case {
    int16_t effect;
    Axis axis;
    size_t steps;     // along / 4 + 2
    int32_t across;   // cells across the axis: the last even one is drawn too
    int32_t farEdge;  // where the odd cells start
  } cases[] = {
      {11, Axis::Rows, 162, 60, 640},     // cols = 160, rows = 60: 31 pairs a step
      {12, Axis::Columns, 122, 80, 480},  // cols = 80, rows = 120: 41 pairs a step
  };
  for (const Case& k : cases) {
    // A cell at `along` on the axis and `across` over it, in screen coordinates.
    auto cell = [&](int32_t along, int32_t across) {
      return k.axis == Axis::Rows ? Rect{along, across, 4, 8} : Rect{across, along, 8, 4};
    };
    EffectHarness h;
    h.SetPicture(640, 480);
    StepRecorder rec(h);
    h.fx->RevealTransition(k.effect);
    ASSERT_EQ(rec.steps.size(), k.steps) << k.effect;
    for (size_t i : {size_t(0), size_t(1), k.steps - 1}) {
      const std::vector<Rect>& c = rec.steps[i].copies;
      ASSERT_EQ(c.size(), size_t(k.across + 2)) << k.effect << " step " << i;
      const int32_t at = 4 * int32_t(i);
      for (int32_t j = 0; j <= k.across; j += 2) {
        EXPECT_EQ(c[size_t(j)], cell(at, 8 * j)) << k.effect << " " << i << " " << j;
        EXPECT_EQ(c[size_t(j) + 1], cell(k.farEdge - at, 8 * j + 8))
            << k.effect << " " << i << " " << j;
      }
    }
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << k.effect;
  }
}

TEST(StripEffectsTest, CombRowsRevealShowsEachColumnBeforeItsPauseTheEraseAfter) {
  // 15 x DelayFactor = 75: 75 x 5 x 5 x 5 = 9375 units per pause.
  const double pause = pacing::PauseMicros(9375);
  for (bool reveal : {true, false}) {
    EffectHarness h;
    h.SetPicture(640, 480);
    if (!reveal) ShowPicture(h);
    StepRecorder rec(h);
    const int64_t t0 = h.host.clock.NowMicros();
    reveal ? h.fx->RevealTransition(11) : h.fx->EraseTransition(11);
    ASSERT_FALSE(rec.steps.empty());
    const double firstYield = double(rec.steps[0].at - t0);
    if (reveal)
      EXPECT_LT(firstYield, pause);
    else
      EXPECT_GE(firstYield, pause);
  }
}

TEST(StripEffectsTest, DiagonalCellsShrinkWithDelayFactor) {
  // K = 6.75: cell heights 6, 4 and 2; rows 80, 120 and 240; widths 640 / rows
  // rounded: 8, 5 and 3.
  const struct {
    int16_t df;
    int32_t cw, ch;
  } cases[] = {{1, 8, 6}, {5, 5, 4}, {10, 3, 2}};
  for (const auto& c : cases) {
    EffectHarness h;
    h.settings.DelayFactor = c.df;
    h.SetPicture(640, 480);
    StepRecorder rec(h);
    h.fx->RevealTransition(18);
    ASSERT_FALSE(rec.steps.empty());
    EXPECT_EQ(rec.steps[0].copies, (std::vector<Rect>{{0, 0, c.cw, c.ch}})) << c.df;
    EXPECT_EQ(rec.steps[1].copies, (std::vector<Rect>{{c.cw, 0, c.cw, c.ch}, {0, c.ch, c.cw, c.ch}}))
        << c.df;
  }
}

TEST(StripEffectsTest, DiagonalBothWaysRunsHalfThePasses) {
  // 640 x 480 at DelayFactor 5: rows = 120, steps = (120 + 15) x 2 = 270, passes
  // 0 to 270; both ways 135.
  const struct {
    int16_t effect;
    size_t passes;
    std::vector<Rect> first;
  } cases[] = {{18, 271, {{0, 0, 5, 4}}},
               {19, 271, {{635, 476, 5, 4}}},
               {20, 136, {{635, 476, 5, 4}, {0, 0, 5, 4}}}};
  for (const auto& c : cases)
    for (bool reveal : {true, false}) {
      EffectHarness h;
      h.SetPicture(640, 480);
      if (!reveal) ShowPicture(h);
      StepRecorder rec(h);
      reveal ? h.fx->RevealTransition(c.effect) : h.fx->EraseTransition(c.effect);
      EXPECT_EQ(rec.steps.size(), c.passes) << c.effect;
      ASSERT_FALSE(rec.steps.empty());
      EXPECT_EQ(rec.steps[0].copies, c.first) << c.effect;
    }
}

TEST(StripEffectsTest, DiagonalSweepsOnUntilTheFarCornerWhenColumnsOutnumberTheSteps) {
  // 675 x 1080 at DelayFactor 5: cells 2 x 4 (675 / 270 = 2.5 rounds to 2), 338
  // columns and 270 rows, so the far corner is on anti-diagonal 606 > 570.
  EffectHarness h(1920, 1080);
  h.SetPicture(675, 1080);
  StepRecorder rec(h);
  h.fx->RevealTransition(18);
  EXPECT_EQ(rec.steps.size(), 607u);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(StripEffectsTest, DiagonalSizesPicture2LikePicture1AndPicture3LikePicture2) {
  EffectHarness h;
  h.SetPicture(333, 177);
  h.scene.SetShownSizePx(10, 10);
  h.fx->RevealTransition(18);
  EXPECT_EQ(h.scene.shownPicture.surface.width(), 333);
  EXPECT_EQ(h.scene.shownPicture.surface.height(), 177);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
  h.scene.blankPicture.Reset(10, 10, kSentinel);
  h.fx->EraseTransition(19);
  EXPECT_EQ(h.scene.blankPicture.width(), 333);
  EXPECT_EQ(h.scene.blankPicture.height(), 177);
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
}

}  // namespace
}  // namespace bf::test

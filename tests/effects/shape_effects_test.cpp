// The shaped growth transitions on the virtual host: Diamond (10), Spiral (17),
// Circle - Out (24) and Raindrops (25), pixel for pixel. The invariants run over a
// table of picture and screen sizes; the geometry is pinned on the sizes whose
// numbers are known by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/pacing.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

constexpr int16_t kShapeEffects[] = {10, 17, 24, 25};
constexpr uint32_t kSentinel = 0xFF123456u;

struct SizeCase {
  int32_t screenW, screenH, w, h;
};

const SizeCase kSizes[] = {
    {640, 480, 640, 480},    {1920, 1080, 1920, 1080}, {640, 480, 333, 177},
    {640, 480, 1, 1},        {1024, 768, 1000, 3},     {600, 1000, 3, 700},
    {640, 480, 640, 640},    {600, 1000, 600, 1000},   {640, 480, 16, 16},
    {640, 480, 18, 18},      {6, 6, 6, 6},             {640, 480, 7, 5},
};

std::string Describe(int16_t effect, const SizeCase& s) {
  return "effect " + std::to_string(effect) + ", " + std::to_string(s.w) + "x" +
         std::to_string(s.h) + " on " + std::to_string(s.screenW) + "x" +
         std::to_string(s.screenH);
}

// The shown picture shows the picture where `shown` holds and black everywhere else.
bool ShowsOnly(const EffectHarness& h, const std::function<bool(int32_t, int32_t)>& shown) {
  const Surface& p2 = h.scene.shownPicture.surface;
  for (int32_t y = 0; y < p2.height(); ++y)
    for (int32_t x = 0; x < p2.width(); ++x)
      if (p2.Pixel(x, y) != (shown(x, y) ? h.picture().Pixel(x, y) : kBlack)) return false;
  return true;
}

// One step of an effect as seen at its yield: the copies made and the area changed.
struct Step {
  int64_t copies;
  Rect damage;
};

// Watches every yield from now on.
void RecordSteps(EffectHarness& h, std::vector<Step>& steps) {
  h.scene.shownPicture.surface.TakeDamage();
  auto last = std::make_shared<int64_t>(h.fx->copies);
  h.host.pump.onYield = [&h, &steps, last] {
    steps.push_back({h.fx->copies - *last, h.scene.shownPicture.surface.TakeDamage()});
    *last = h.fx->copies;
  };
}

// The area a disc of radius r changes on a surface: the row pieces from
// cx - sqrt(r^2 - i^2) to cx + sqrt(r^2 - i^2), both rounded, i rows above and below.
Rect DiscDamage(int32_t cx, int32_t cy, int32_t r, const Rect& bounds) {
  Rect out;
  for (int32_t i = 0; i <= r; ++i) {
    const double half = std::sqrt(double(r) * r - double(i) * i);
    const int32_t x1 = int32_t(std::nearbyint(cx - half)), x2 = int32_t(std::nearbyint(cx + half));
    for (int32_t y : {cy - i, cy + i}) out = out.Union(Rect{x1, y, x2 - x1, 1}.Intersect(bounds));
  }
  return out;
}

using RectKey = std::array<int32_t, 4>;
RectKey Key(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// The Raindrops grid points of a w x h picture for drops of the given diameter.
std::vector<Point> DropCentres(int32_t diameter, int32_t w, int32_t h) {
  const double half = diameter / 2.0;
  int32_t rows = int32_t(std::nearbyint(h / half)), cols = int32_t(std::nearbyint(w / half));
  if (rows == 0) rows = 1;
  if (cols == 0) cols = 1;
  std::vector<Point> out;
  for (int32_t r = 0; r <= rows; ++r)
    for (int32_t c = 0; c <= cols; ++c)
      out.push_back({int32_t(std::nearbyint(c * half)), int32_t(std::nearbyint(h - r * half))});
  return out;
}

// Checks that the steps are drops of ten steps each with the given radii, one drop at
// every centre and none anywhere else.
void ExpectOneDropPerCentre(const std::vector<Step>& steps, const std::vector<Point>& centres,
                            const std::vector<int32_t>& radii, const Rect& bounds) {
  ASSERT_EQ(steps.size(), centres.size() * radii.size());
  std::map<std::vector<RectKey>, int> expected, seen;
  for (const Point& c : centres) {
    std::vector<RectKey> drop;
    for (int32_t r : radii) drop.push_back(Key(DiscDamage(c.x, c.y, r, bounds)));
    ++expected[drop];
  }
  for (size_t m = 0; m < centres.size(); ++m) {
    std::vector<RectKey> drop;
    for (size_t k = 0; k < radii.size(); ++k) {
      const Step& s = steps[m * radii.size() + k];
      EXPECT_EQ(s.copies, 2 * (radii[k] + 1)) << "drop " << m << " step " << k + 1;
      drop.push_back(Key(s.damage));
    }
    ++seen[drop];
  }
  EXPECT_TRUE(seen == expected);
}

TEST(ShapeEffectsTest, RevealEndsWithThePictureAndTouchesNothingElse) {
  for (int16_t e : kShapeEffects)
    for (const SizeCase& s : kSizes) {
      EffectHarness h(s.screenW, s.screenH);
      h.SetPicture(s.w, s.h);
      const Rect placed = h.scene.ShownRectPx();
      h.fx->RevealTransition(e);
      const std::string what = Describe(e, s);
      EXPECT_TRUE(h.scene.shownPicture.visible) << what;
      EXPECT_EQ(h.scene.ShownRectPx(), placed) << what;
      EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << what;
      EXPECT_TRUE(h.scene.nextPicture.SamePixels(h.picture())) << what;
      EXPECT_EQ(h.scene.blankPicture.width(), s.w) << what;
      EXPECT_TRUE(AllOf(h.scene.blankPicture, kBlack)) << what;
      EXPECT_TRUE(AllOf(h.scene.form1, kBlack)) << what;
    }
}

TEST(ShapeEffectsTest, EraseEndsAllBlackAndTouchesNothingElse) {
  for (int16_t e : kShapeEffects)
    for (const SizeCase& s : kSizes) {
      EffectHarness h(s.screenW, s.screenH);
      h.SetPicture(s.w, s.h);
      h.fx->RevealTransition(1);
      // Anything drawn on the window must survive an erase half.
      h.scene.form1.Clear(kSentinel);
      const Rect placed = h.scene.ShownRectPx();
      h.fx->EraseTransition(e);
      const std::string what = Describe(e, s);
      EXPECT_TRUE(h.scene.shownPicture.visible) << what;
      EXPECT_EQ(h.scene.ShownRectPx(), placed) << what;
      EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack)) << what;
      EXPECT_TRUE(h.scene.nextPicture.SamePixels(h.picture())) << what;
      EXPECT_TRUE(AllOf(h.scene.form1, kSentinel)) << what;
    }
}

TEST(ShapeEffectsTest, ExitRequestedMidwayStopsWithinOneStep) {
  // Copies an effect may still make after the yield that raises the flag: the spiral
  // checks after each cell's copy, the others before their next step draws.
  const std::map<int16_t, int64_t> slack = {{10, 0}, {17, 1}, {24, 0}, {25, 0}};
  const SizeCase sizes[] = {{640, 480, 640, 480}, {640, 480, 333, 177}, {600, 1000, 600, 1000}};
  for (bool reveal : {true, false})
    for (int16_t e : kShapeEffects)
      for (const SizeCase& s : sizes) {
        auto run = [&](EffectHarness& h) {
          h.SetPicture(s.w, s.h);
          if (!reveal) h.fx->RevealTransition(1);
          const int64_t before = h.fx->copies;
          reveal ? h.fx->RevealTransition(e) : h.fx->EraseTransition(e);
          return h.fx->copies - before;
        };
        EffectHarness full(s.screenW, s.screenH);
        const int64_t total = run(full);

        EffectHarness h(s.screenW, s.screenH);
        int64_t copiesAtFlag = -1;
        int yieldsAtFlag = 0;
        h.host.pump.onYield = [&] {
          if (copiesAtFlag < 0 && h.fx->copies >= total / 2) {
            h.exitRequested = true;
            copiesAtFlag = h.fx->copies;
            yieldsAtFlag = h.host.pump.yields;
          }
        };
        run(h);
        const std::string what = Describe(e, s) + (reveal ? " reveal" : " erase");
        ASSERT_GE(copiesAtFlag, 0) << what;
        EXPECT_LE(h.fx->copies - copiesAtFlag, slack.at(e)) << what;
        EXPECT_EQ(h.host.pump.yields, yieldsAtFlag) << what;
        const Surface& p2 = h.scene.shownPicture.surface;
        EXPECT_FALSE(reveal ? p2.SamePixels(h.picture()) : AllOf(p2, kBlack)) << what;
      }
}

TEST(ShapeEffectsTest, FillDiscOfRadiusZeroDrawsNothing) {
  EffectHarness h;
  h.SetPicture(20, 20);
  h.scene.shownPicture.surface.TakeDamage();
  const int64_t before = h.fx->copies;
  FillDisc(*h.fx, 0, 5, 5, h.scene.nextPicture);
  EXPECT_EQ(h.fx->copies - before, 2);
  EXPECT_TRUE(h.scene.shownPicture.surface.TakeDamage().Empty());
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
}

TEST(ShapeEffectsTest, FillDiscCopiesRowPiecesUpToButExcludingTheRightEnd) {
  EffectHarness h;
  h.SetPicture(20, 20);
  // Radius 2 at (5, 5): rows 4 to 6 from x 3 to 6; the rows at distance 2 are empty.
  FillDisc(*h.fx, 2, 5, 5, h.scene.nextPicture);
  EXPECT_TRUE(ShowsOnly(h, [](int32_t x, int32_t y) { return x >= 3 && x < 7 && y >= 4 && y < 7; }));
  // A disc reaching past the edges is clipped, never wrapped.
  FillDisc(*h.fx, 30, 0, 19, h.scene.nextPicture);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(ShapeEffectsTest, DiscsCoverJudgesTheRowPiecesFillDiscCopies) {
  // A radius-5 disc at the middle of 10 x 10 has empty rows 0 and 10; radius 8 fills.
  EXPECT_FALSE(DiscsCover(5, {5}, {5}, 10, 10));
  EXPECT_TRUE(DiscsCover(8, {5}, {5}, 10, 10));
  // Half the diagonal of 3 x 700 rounds to 350 around (2, 350): row 0 is the disc's
  // empty top row, so the disc must be one pixel larger.
  EXPECT_FALSE(DiscsCover(350, {2}, {350}, 3, 700));
  EXPECT_TRUE(DiscsCover(351, {2}, {350}, 3, 700));
  // Discs side by side: apart, their top row pieces leave a gap; closer, they meet.
  EXPECT_FALSE(DiscsCover(3, {2, 12}, {2, 2}, 14, 4));
  EXPECT_TRUE(DiscsCover(4, {2, 8}, {2, 2}, 11, 4));
  EXPECT_FALSE(DiscsCover(4, {}, {}, 11, 4));
}

TEST(ShapeEffectsTest, CircleOutGrowsFromRadius10To400On640x480) {
  EffectHarness h(640, 480);
  h.SetPicture(640, 480);
  std::vector<Step> steps;
  RecordSteps(h, steps);
  bool cornerBlackAfter41 = false;
  auto record = h.host.pump.onYield;
  h.host.pump.onYield = [&, record] {
    record();
    if (steps.size() == 41) cornerBlackAfter41 = h.scene.shownPicture.surface.Pixel(0, 0) == kBlack;
  };
  CircleOut(*h.fx, 100, 1);
  ASSERT_EQ(steps.size(), 42u);
  // Radius 10 (400 / 42 = 9.52) around (320, 240).
  EXPECT_EQ(steps.front().copies, 2 * (10 + 1));
  EXPECT_EQ(steps.front().damage, (Rect{310, 231, 20, 19}));
  EXPECT_EQ(steps.back().copies, 2 * (400 + 1));
  for (size_t k = 1; k < steps.size(); ++k) EXPECT_GT(steps[k].copies, steps[k - 1].copies);
  // The corners, 400 from the centre, are reached by the last disc only.
  EXPECT_TRUE(cornerBlackAfter41);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(ShapeEffectsTest, Raindrops99DropsOf10StepsOn640x480) {
  EffectHarness h(640, 480);
  h.SetPicture(640, 480);
  std::vector<Step> steps;
  RecordSteps(h, steps);
  Raindrops(*h.fx, 100, 1);
  // D = 128: a grid of 11 x 9 points 64 apart from the bottom-left corner; drops of
  // radius 64 growing by 64 x k / 10.
  const std::vector<Point> centres = DropCentres(128, 640, 480);
  ASSERT_EQ(centres.size(), 99u);
  EXPECT_EQ(centres.front(), (Point{0, 480}));
  ExpectOneDropPerCentre(steps, centres, {6, 13, 19, 26, 32, 38, 45, 51, 58, 64},
                         h.scene.shownPicture.surface.bounds());
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(ShapeEffectsTest, RaindropsBeyondTheDeckStillGiveEveryPointOneDrop) {
  struct Case {
    SizeCase size;
    size_t points;
  } cases[] = {{{640, 480, 640, 640}, 121}, {{600, 1000, 600, 1000}, 198}};
  for (const Case& c : cases) {
    const SizeCase& s = c.size;
    EffectHarness h(s.screenW, s.screenH);
    h.SetPicture(s.w, s.h);
    std::vector<Step> steps;
    RecordSteps(h, steps);
    Raindrops(*h.fx, 100, 1);
    const int32_t diameter = int32_t(std::nearbyint(s.screenW / 5.0));
    const int32_t r = int32_t(std::nearbyint(diameter / 2.0));
    std::vector<int32_t> radii;
    for (int32_t k = 1; k <= 10; ++k) radii.push_back(int32_t(std::nearbyint(r * k / 10.0)));
    const std::vector<Point> centres = DropCentres(diameter, s.w, s.h);
    ASSERT_EQ(centres.size(), c.points) << Describe(25, s);
    ExpectOneDropPerCentre(steps, centres, radii, h.scene.shownPicture.surface.bounds());
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << Describe(25, s);
  }
}

TEST(ShapeEffectsTest, RaindropsOnAScreenTooNarrowForTheGridStillEndWhole) {
  // A 4-pixel screen makes drops of diameter 1 (radius 0 as computed), and a grid of
  // 201 x 201 points for a 100 x 100 picture, more than a 16-bit count holds.
  for (const SizeCase& s : {SizeCase{4, 4, 4, 4}, SizeCase{4, 4, 100, 100}}) {
    EffectHarness h(s.screenW, s.screenH);
    h.SetPicture(s.w, s.h);
    h.fx->RevealTransition(25);
    EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture())) << Describe(25, s);
    h.fx->EraseTransition(25);
    EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack)) << Describe(25, s);
  }
}

TEST(ShapeEffectsTest, Diamond107RingsOn640x480) {
  EffectHarness h(640, 480);
  h.SetPicture(640, 480);
  std::vector<Step> steps;
  RecordSteps(h, steps);
  bool firstRingOnly = false;
  auto record = h.host.pump.onYield;
  h.host.pump.onYield = [&, record] {
    record();
    if (steps.size() != 1) return;
    // cols = 107, rows = 80: the centre cell at (321, 240) and the four around it.
    const Rect cells[] = {{321, 240, 6, 6}, {321, 234, 6, 6}, {327, 240, 6, 6},
                          {321, 246, 6, 6}, {315, 240, 6, 6}};
    firstRingOnly = ShowsOnly(h, [&](int32_t x, int32_t y) {
      for (const Rect& c : cells)
        if (x >= c.x && x < c.Right() && y >= c.y && y < c.Bottom()) return true;
      return false;
    });
  };
  DiamondRings(*h.fx, h.scene.nextPicture, true, 6, 6, 50);
  EXPECT_TRUE(firstRingOnly);
  ASSERT_EQ(steps.size(), 107u);
  // The centre cell, then 4r cells in ring r.
  EXPECT_EQ(steps.front().copies, 1 + 4);
  EXPECT_EQ(steps.back().copies, 4 * 107);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(ShapeEffectsTest, DiamondRunsOneRingFurtherToReachTheCornerOfAnOddSquareGrid) {
  // 640 x 640 in cells of 6: 107 x 107 cells; the centre sits half a cell off the
  // grid, and the top-left corner cell is 54 + 54 rings away.
  EffectHarness h(640, 480);
  h.SetPicture(640, 640);
  const int before = h.host.pump.yields;
  DiamondRings(*h.fx, h.scene.nextPicture, true, 6, 6, 50);
  EXPECT_EQ(h.host.pump.yields - before, 108);
  EXPECT_EQ(h.scene.shownPicture.surface.Pixel(0, 0), h.picture().Pixel(0, 0));
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

TEST(ShapeEffectsTest, DiamondEraseBlanksWithAPicture3OfAnotherSize) {
  EffectHarness h(640, 480);
  h.SetPicture(333, 177);
  h.fx->RevealTransition(1);
  h.scene.blankPicture.Reset(10, 10);
  h.fx->EraseTransition(10);
  EXPECT_TRUE(AllOf(h.scene.shownPicture.surface, kBlack));
  EXPECT_EQ(h.scene.blankPicture.width(), 333);
  EXPECT_EQ(h.scene.blankPicture.height(), 177);
}

TEST(ShapeEffectsTest, SpiralHasNoPauseAtDelayFactor1) {
  // The reference is the same spiral called with a pause of 0: the same copies,
  // so the same time but for the pauses. At DelayFactor 1 the effect takes just
  // as long; at 5 it pauses on top of that.
  for (bool reveal : {true, false})
    for (int16_t df : {1, 5}) {
      auto took = [&](bool dispatched) {
        EffectHarness h(640, 480);
        h.settings.DelayFactor = df;
        h.SetPicture(640, 480);
        if (!reveal) h.fx->RevealTransition(1);
        const int64_t t0 = h.host.clock.NowMicros();
        if (dispatched) {
          reveal ? h.fx->RevealTransition(17) : h.fx->EraseTransition(17);
        } else {
          h.fx->BeginPacing();
          if (reveal)
            SpiralIn(*h.fx, h.scene.nextPicture, 8, 0);
          else
            SpiralOut(*h.fx, h.scene.blankPicture, 8, 0);
        }
        return h.host.clock.NowMicros() - t0;
      };
      const int64_t effect = took(true), unpaused = took(false);
      ASSERT_GT(unpaused, 0) << reveal;
      if (df == 1)
        EXPECT_EQ(effect, unpaused) << reveal;
      else
        EXPECT_GT(effect, unpaused + 1000) << reveal;
    }
}

TEST(ShapeEffectsTest, SpiralRunsDownTheLeftEdgeFirstAndPausesOnlyThere) {
  EffectHarness h(640, 480);
  h.SetPicture(640, 480);
  std::vector<Step> steps;
  RecordSteps(h, steps);
  std::vector<int64_t> times{h.host.clock.NowMicros()};
  auto record = h.host.pump.onYield;
  h.host.pump.onYield = [&, record] {
    record();
    times.push_back(h.host.clock.NowMicros());
  };
  SpiralIn(*h.fx, h.scene.nextPicture, 8, 2);
  const int64_t df = h.settings.DelayFactor;
  const double pause = pacing::PauseMicros(2.0 * df * df * 5);
  auto took = [&](size_t step) { return double(times[step + 1] - times[step]); };
  auto copyOf = [&](size_t step) {
    return pacing::CopyMicros(int64_t(steps[step].damage.w) * steps[step].damage.h);
  };
  // bottom = 60, right = 80: down column 0 over rows 0 to 61 (60 and 61 lie below
  // the picture), pausing at every cell.
  ASSERT_GT(steps.size(), 62u + 223u + 1u);
  for (size_t j = 0; j < 62; ++j) {
    EXPECT_EQ(steps[j].damage, (j < 60 ? Rect{0, int32_t(8 * j), 8, 8} : Rect{})) << j;
    EXPECT_NEAR(took(j), copyOf(j) + pause, 1.0) << j;
  }
  // Right along row 60 (82 cells), up column 80 (61) and left along row 0 (80) only
  // yield; the leftward leg stops at column 1.
  for (size_t k = 62; k < 62 + 223; ++k) EXPECT_NEAR(took(k), copyOf(k), 1.0) << k;
  EXPECT_EQ(steps[62 + 82 + 61 + 1].damage, (Rect{632, 0, 8, 8}));
  EXPECT_EQ(steps[62 + 222].damage, (Rect{8, 0, 8, 8}));
  // The next turn runs down column 1 from row 1, pausing again.
  EXPECT_EQ(steps[62 + 223].damage, (Rect{8, 8, 8, 8}));
  EXPECT_NEAR(took(62 + 223), copyOf(62 + 223) + pause, 1.0);
  EXPECT_TRUE(h.scene.shownPicture.surface.SamePixels(h.picture()));
}

}  // namespace
}  // namespace bf::test

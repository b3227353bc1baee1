// The area average of RGB32 pixels against one worked out in doubles, over sizes where
// the fixed-point weights are hardest (odd, one pixel, just under 1:1 and 2:1, 0.9,
// 0.1), against Qt's smooth scale, and drawn into a surface at points that overlap and
// run off it, which must look as frames copied there in turn.
#include "qt/imaging/area_scale.h"

#include <gtest/gtest.h>

#include "support/area_average.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bf::qt {
namespace {

using bf::test::AreaAverage;
using bf::test::Card;
using bf::test::TestCard;
using bf::test::Compare;
using bf::test::Diff;

Surface SurfaceOf(const QImage& img) {
  Surface s(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) std::memcpy(s.MutableRow(y), img.constScanLine(y), size_t(img.width()) * 4);
  return s;
}

constexpr int kW = 403, kH = 301;  // odd both ways

const QSize kSizes[] = {
    {403, 301},  // the size itself: a copy
    {402, 300},  // just under 1:1
    {401, 301},  // only the width averaged
    {403, 150},  // only the height, just over 2:1
    {202, 151},  // just under 2:1
    {201, 150},  // just over 2:1
    {363, 271},  // 0.9
    {40, 30},    // 0.1: many source pixels to one
    {20, 13},    // many more rows to one than the 16-bit sums weigh well
    {333, 249},  // odd
    {1, 301},    // one pixel wide
    {403, 1},    // one pixel high
    {1, 1},
    {3, 200},  // very narrow
};

TEST(AreaScaleTest, EverySizeIsWithinRoundingOfTheExactAreaAverage) {
  for (const bool noise : {false, true}) {
    const QImage card = TestCard(kW, kH, noise ? Card::kNoise : Card::kFine);
    Diff worst{0, 0, true};
    for (QSize size : kSizes) {
      SCOPED_TRACE(std::string(noise ? "noise" : "photo") + " to " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      const QImage got = AreaScaled(card, {size.width(), size.height()});
      ASSERT_EQ(got.size(), size);
      EXPECT_EQ(got.format(), QImage::Format_RGB32);
      const Diff d = Compare(got, AreaAverage(card, size.width(), size.height()));
      EXPECT_TRUE(d.opaque);
      EXPECT_LE(d.max, 1);
      EXPECT_LT(d.mean, 0.2);
      worst.max = std::max(worst.max, d.max), worst.mean = std::max(worst.mean, d.mean);
      if (size == card.size()) {
        EXPECT_TRUE(got == card) << "a copy";
      }

      // The widest SIMD code the processor has, SSE2's and plain C++ do the same sums.
      for (AreaSimd limit : {AreaSimd::kSse2, AreaSimd::kNone}) {
        LimitAreaSimd(limit);
        const QImage other = AreaScaled(card, {size.width(), size.height()});
        LimitAreaSimd(AreaSimd::kWidest);
        EXPECT_TRUE(other == got) << (limit == AreaSimd::kSse2 ? "SSE2" : "plain C++");
      }
    }
    std::printf("%s: worst error %d, worst mean %.3f\n", noise ? "noise" : "photo", worst.max, worst.mean);
  }
}

// Qt's smooth scale averages down too, with weights of its own: the look is the same.
TEST(AreaScaleTest, LooksLikeQtsSmoothScale) {
  const QImage card = TestCard(kW, kH, Card::kFine);
  for (QSize size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    const QImage qt = card.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    const Diff d = Compare(AreaScaled(card, {size.width(), size.height()}), qt);
    EXPECT_LE(d.max, 3);
    EXPECT_LT(d.mean, 0.75);
    std::printf("%dx%d: against Qt's %d, mean %.3f\n", size.width(), size.height(), d.max, d.mean);
  }
}

// Drawn at several points the frames are copies laid on in turn, later over earlier,
// clipped to the surface, and only where they fall is touched: whether the topmost
// lies whole within the surface (one average, the rest copied from it) or not (each
// averaged on its own).
TEST(AreaScaleTest, DrawnAtPointsItIsTheFrameCopiedThereInTurn) {
  const QImage card = TestCard(kW, kH, Card::kFine);
  const Size size{150, 110};
  const Surface frame = SurfaceOf(AreaScaled(card, size));
  struct Case {
    const char* name;
    std::vector<Point> at;
  } cases[] = {
      {"one, inside", {{20, 30}}},
      {"one, off the top left", {{-40, -25}}},
      {"one, off the bottom right", {{330, 250}}},
      {"one, off the surface", {{500, 20}}},
      {"four apart", {{0, 0}, {250, 0}, {0, 190}, {250, 190}}},
      {"four overlapping", {{60, 50}, {120, 50}, {60, 90}, {120, 90}}},
      {"four at one point", {{100, 80}, {100, 80}, {100, 80}, {100, 80}}},
      {"the topmost within, the others off the edges", {{-30, -20}, {330, 10}, {200, 260}, {130, 100}}},
      {"the topmost off the edge", {{100, 80}, {140, 120}, {340, 100}}},
      {"the topmost within the others' middle", {{40, 40}, {50, 60}, {45, 50}}},
  };
  for (const bool oneColour : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (oneColour ? ", on one colour" : ""));
      Surface want = oneColour ? Surface(400, 300, 0xFF123456u) : SurfaceOf(TestCard(400, 300, Card::kNoise));
      Surface got = want;
      got.TakeDamage();
      Rect drawn;
      for (const Point& p : c.at) {
        want.Blit(p.x, p.y, frame, 0, 0, size.w, size.h);
        drawn = drawn.Union(Rect{p.x, p.y, size.w, size.h}.Intersect(got.bounds()));
      }
      const uint64_t generation = got.generation();
      AreaScaleInto(card, size, got, c.at);
      EXPECT_TRUE(got.SamePixels(want));
      EXPECT_EQ(got.TakeDamage(), drawn);
      EXPECT_EQ(got.generation() > generation, !drawn.Empty());
    }
  }
}

}  // namespace
}  // namespace bf::qt

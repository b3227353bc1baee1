#include "platform/surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/geometry.h"

namespace bf {
namespace {

Surface Numbered(int w, int h) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.MutableRow(y)[x] = 0xFF000000u | uint32_t(y * 1000 + x + 1);
  return s;
}

// Copies that hang off either surface draw only their overlap and touch nothing else.
TEST(SurfaceTest, BlitClipsAgainstBothSurfaces) {
  struct Case {
    int dx, dy, sx, sy, w, h;
  } cases[] = {
      {-3, -2, 0, 0, 5, 5}, {8, 8, 0, 0, 5, 5},  {2, 2, -4, -4, 6, 6},
      {0, 0, 7, 7, 9, 9},   {20, 0, 0, 0, 5, 5}, {0, 0, 0, 0, 0, 3},
      {-100, -100, 0, 0, 50, 50}, {1, 1, 2, 2, 100, 100}, {0, 0, 0, 0, 10, 10},
      {0, 3, 0, 0, 10, 4},  {3, 0, 0, 0, 4, 10},
  };
  const Surface src = Numbered(10, 10);
  // Onto a surface of one colour (which gets its pixels from the copy) and onto one
  // that holds its pixels already.
  for (const bool owned : {false, true}) {
    for (const auto& c : cases) {
      Surface dst(10, 10, 0xFF123456u);
      if (owned) dst.MutableRow(0);
      dst.Blit(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          int sx = x - c.dx + c.sx, sy = y - c.dy + c.sy;
          bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h && sx >= 0 &&
                        sy >= 0 && sx < 10 && sy < 10;
          uint32_t want = inside ? src.Pixel(sx, sy) : 0xFF123456u;
          ASSERT_EQ(dst.Pixel(x, y), want) << "case dx=" << c.dx << " dy=" << c.dy << " at " << x
                                           << "," << y;
        }
    }
  }
}

TEST(SurfaceTest, OverlappingCopyWithinOneSurfaceReadsBeforeWriting) {
  Surface s = Numbered(4, 6);
  const Surface before = s;
  s.Blit(0, 1, s, 0, 0, 4, 5);  // shift down by one row
  for (int y = 1; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Pixel(x, y), before.Pixel(x, y - 1));
}

TEST(SurfaceTest, StretchCopyScalesAndClips) {
  const Surface src = Numbered(2, 2);
  Surface dst(6, 6);
  dst.StretchBlit({-2, -2, 8, 8}, src, {0, 0, 2, 2});
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(0, 0));  // (0,0) is source (0.5, 0.5) -> 0
  EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(0, 0));
  EXPECT_EQ(dst.Pixel(2, 2), src.Pixel(1, 1));
  EXPECT_EQ(dst.Pixel(5, 5), src.Pixel(1, 1));
}

// A surface of one colour holds no pixels until a change needs them; whatever is done
// to it, it shows what a surface with all its pixels would show after the same.
TEST(SurfaceTest, OneColourReadsAsItsColourAndGetsPixelsOnlyWhenChanged) {
  const uint32_t c = 0xFF102030u;
  const Surface numbered = Numbered(6, 4);
  struct Case {
    const char* what;
    std::function<void(Surface&)> op;
    bool staysOneColour;
  } cases[] = {
      {"nothing", [](Surface&) {}, true},
      {"a part filled in its colour", [c](Surface& s) { s.Fill({1, 1, 2, 2}, c); }, true},
      {"all filled in another", [](Surface& s) { s.Fill({-1, -1, 9, 9}, 0xFFFFFFFFu); }, true},
      {"cleared", [](Surface& s) { s.Clear(); }, true},
      {"a copy wholly off it", [&](Surface& s) { s.Blit(10, 10, numbered, 0, 0, 3, 3); }, true},
      {"a copy of its colour", [c](Surface& s) { s.Blit(1, 1, Surface(3, 3, c), 0, 0, 3, 3); }, true},
      {"all covered by a copy of another colour",
       [](Surface& s) { s.Blit(-1, 0, Surface(9, 9, 0xFFFFFFFFu), 0, 0, 9, 9); }, true},
      {"a stretched copy of its colour",
       [c](Surface& s) { s.StretchBlit({0, 0, 5, 3}, Surface(2, 2, c), {0, 0, 2, 2}); }, true},
      {"a part covered by a copy of another colour",
       [](Surface& s) { s.Blit(4, 2, Surface(3, 3, 0xFFFFFFFFu), 0, 0, 3, 3); }, false},
      {"a stretched copy of another colour, partly from outside it",
       [](Surface& s) { s.StretchBlit({0, 0, 6, 4}, Surface(2, 2, 0xFFFFFFFFu), {-1, 0, 2, 2}); }, false},
      {"a part filled in another colour", [](Surface& s) { s.Fill({1, 1, 2, 2}, 0xFFFFFFFFu); }, false},
      {"a pixel set", [](Surface& s) { s.SetPixel(5, 3, 0xFF00FF00u); }, false},
      {"a copy onto it", [&](Surface& s) { s.Blit(2, 1, numbered, 0, 0, 3, 3); }, false},
      {"a copy within itself", [](Surface& s) { s.Blit(1, 1, s, 0, 0, 4, 2); }, false},
      {"a stretched copy", [&](Surface& s) { s.StretchBlit({0, 0, 6, 4}, numbered, {0, 0, 3, 2}); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Surface lazy(6, 4, c), full(6, 4, c);
    ASSERT_TRUE(lazy.OneColour());
    full.MutablePixels();  // every pixel held from the start
    ASSERT_FALSE(full.OneColour());
    k.op(lazy);
    k.op(full);
    EXPECT_EQ(lazy.OneColour(), k.staysOneColour);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(lazy.Pixel(x, y), full.Pixel(x, y)) << x << "," << y;
        ASSERT_EQ(lazy.Row(y)[x], full.Pixel(x, y)) << x << "," << y;
      }
    EXPECT_TRUE(lazy.SamePixels(full));
    EXPECT_TRUE(full.SamePixels(lazy));
    EXPECT_EQ(lazy.pixels(), full.pixels()) << "read whole, every pixel";
  }
}

TEST(SurfaceTest, DamageCoversWhatChanged) {
  Surface s(10, 10);
  s.TakeDamage();
  s.Fill({8, 8, 5, 5}, 0xFFFFFFFFu);
  EXPECT_EQ(s.TakeDamage(), (Rect{8, 8, 2, 2}));
  EXPECT_TRUE(s.TakeDamage().Empty());
}

// The rectangles a presenter repaints: every changed pixel in one of them, and not
// much else, however the changes lie.
TEST(SurfaceTest, DamageRectsHoldEveryChangeAndLittleMore) {
  struct Case {
    const char* what;
    std::vector<Rect> fills;
    int64_t maxArea;  // what the rectangles may cover at most
    size_t maxRects;
  };
  std::vector<Rect> scattered;
  for (int32_t i = 0; i < 300; ++i) scattered.push_back({(i * 397) % 997, (i * 211) % 797, 3, 3});
  std::vector<Rect> rows;
  for (int32_t y = 100; y < 400; ++y) rows.push_back({10, y, 500, 1});
  std::vector<Rect> columns;
  for (int32_t j = 0; j < 30; ++j) columns.push_back({j * 33, 0, 2, 800});
  const Case cases[] = {
      {"two corners", {{0, 0, 10, 10}, {990, 790, 10, 10}}, 200, 2},
      {"a strip grown row by row", rows, 500 * 300, 1},
      {"30 thin columns", columns, 30 * 16 * 2 * 800, 60},
      {"300 scattered blocks", scattered, 300 * 4 * 16 * 16, 300},
      {"the whole surface", {{0, 0, 1000, 800}}, 1000 * 800, 1},
  };
  for (const Case& c : cases) {
    Surface s(1000, 800);
    s.TakeDamageRects();
    uint32_t colour = 0xFF000001u;
    for (const Rect& r : c.fills) s.Fill(r, colour++);
    const std::vector<Rect> got = s.TakeDamageRects();
    int64_t area = 0;
    for (const Rect& r : got) area += int64_t(r.w) * r.h;
    EXPECT_LE(area, c.maxArea) << c.what;
    EXPECT_LE(got.size(), c.maxRects) << c.what;
    for (const Rect& f : c.fills)
      for (int32_t y = f.y; y < f.Bottom(); ++y)
        for (int32_t x = f.x; x < f.Right(); ++x) {
          bool held = false;
          for (const Rect& r : got) held = held || (x >= r.x && y >= r.y && x < r.Right() && y < r.Bottom());
          ASSERT_TRUE(held) << c.what << " at " << x << "," << y;
        }
    EXPECT_TRUE(s.TakeDamageRects().empty()) << c.what;
    // Resized with the damage still on the grid: all of the new size, nothing beyond.
    for (const Rect& r : c.fills) s.Fill(r, colour++);
    s.Reset(2000, 1600);
    EXPECT_EQ(s.TakeDamageRects(), (std::vector<Rect>{{0, 0, 2000, 1600}})) << c.what;
  }
}

TEST(SurfaceTest, ClearingToTheColourItHoldsChangesNothing) {
  Surface s(100, 50);
  s.TakeDamage();
  s.TakeDamageRects();
  const uint64_t gen = s.generation();
  s.Clear(kBlack);
  s.Fill({0, 0, 10, 10}, kBlack);
  EXPECT_EQ(s.generation(), gen);
  EXPECT_TRUE(s.TakeDamageRects().empty());
  s.Clear(0xFFFFFFFFu);
  EXPECT_EQ(s.TakeDamageRects(), (std::vector<Rect>{{0, 0, 100, 50}}));
  EXPECT_NE(s.generation(), gen);
}

// A surface taking pixels made elsewhere holds them as given, all of it changed, and one
// given a wrong count of pixels is black at that size rather than reading past them.
TEST(SurfaceTest, AdoptedPixelsAreHeldAsGivenAndAllChanged) {
  struct Case {
    int32_t w, h;
    size_t count;
    bool held;
  } cases[] = {{3, 2, 6, true}, {1, 1, 1, true}, {3, 2, 5, false}, {3, 2, 7, false}, {0, 2, 0, false}};
  for (const Case& c : cases) {
    Surface s(40, 30, 0xFF123456u);
    s.TakeDamage();
    s.TakeDamageRects();
    const uint64_t gen = s.generation();
    std::vector<uint32_t> px(c.count);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i + 1);
    s.Adopt(c.w, c.h, px);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " from " << c.count);
    EXPECT_EQ(s.width(), std::max(0, c.w));
    EXPECT_EQ(s.height(), c.h);
    EXPECT_NE(s.generation(), gen);
    if (s.empty()) continue;
    EXPECT_EQ(s.TakeDamageRects(), (std::vector<Rect>{{0, 0, c.w, c.h}}));
    EXPECT_EQ(s.OneColour(), !c.held);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x)
        EXPECT_EQ(s.Pixel(x, y), c.held ? px[size_t(y) * size_t(c.w) + size_t(x)] : kBlack);
  }
}

// The fitting rules of image loading, as the examples of the saver's behaviour give them.
TEST(FitTest, FitInBoxAndFillScreen) {
  struct Case {
    int bw, bh, iw, ih, ow, oh;
  } fit[] = {
      {640, 480, 800, 600, 640, 480}, {640, 480, 1000, 400, 640, 256},
      {160, 120, 400, 300, 160, 120}, {320, 240, 400, 300, 320, 240},
      {160, 120, 100, 100, 100, 100}, {640, 480, 2000, 1500, 640, 480},
      {0, 0, 5, 5, 1, 1},             {640, 480, 0, 0, 1, 1},
      {100, 100, 301, 100, 100, 33},  {100, 100, 100, 300, 33, 100},
  };
  for (auto c : fit) {
    const auto [ow, oh] = FitInBox({c.bw, c.bh}, {c.iw, c.ih});
    EXPECT_EQ(ow, c.ow) << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(oh, c.oh) << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh;
  }
  Size out = FillScreen({640, 480}, {320, 200});
  EXPECT_EQ(out.w, 640);
  EXPECT_EQ(out.h, 400);
  out = FillScreen({640, 480}, {320, 240});
  EXPECT_EQ(out.w, 640);
  EXPECT_EQ(out.h, 480);
  out = FillScreen({640, 480}, {100, 400});
  EXPECT_EQ(out.w, 120);
  EXPECT_EQ(out.h, 480);
}

TEST(RoundingTest, HalvesGoToEvenAndIntegerPartFloors) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(IntPart(-0.5), -1);
  EXPECT_EQ(IntPart(19.7), 19);
}

}  // namespace
}  // namespace bf

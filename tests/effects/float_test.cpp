// Float (9), Multiple Float (15) and Float Fill (16) on the virtual host. Timer4 is
// driven by the virtual clock; the window is checked pixel for pixel against the
// copies the effect's own tables say it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

// Black window with the picture at each given twips position, drawn in order.
Surface Expected(const EffectHarness& h, std::initializer_list<std::pair<int32_t, int32_t>> at) {
  Surface e(h.scene.form1.width(), h.scene.form1.height());
  const Surface& p = h.picture();
  for (auto [x, y] : at) e.Blit(h.scene.ToPxX(x), h.scene.ToPxY(y), p, 0, 0, p.width(), p.height());
  return e;
}

int64_t Lit(const Surface& s) {
  int64_t n = 0;
  for (uint32_t p : s.pixels()) n += p != kBlack;
  return n;
}

bool PictureHasNoBlack(const EffectHarness& h) {
  return Lit(h.picture()) == int64_t(h.picture().pixels().size());
}

// The harness with a bound on virtual time, so a run that would wait for ever
// fails instead.
struct Rig : EffectHarness {
  explicit Rig(int32_t w = 640, int32_t h = 480) : EffectHarness(w, h) {
    host.pump.deadlineMs = host.clock.NowMs() + 3'600'000;
  }
};

// One tick of Timer4 (the only timer running).
void Tick(EffectHarness& h) { h.host.pump.WaitForEvents(); }

struct Geometry {
  int32_t screenW, screenH, w, h;
  int16_t delayFactor;
};

TEST(FloatTest, StepsFollowTheTransitionSpeed) {
  struct Case {
    int16_t df, sx, sy;
  } cases[] = {{1, 74, 51}, {5, 50, 35}, {10, 20, 15}, {7, 38, 27}};
  for (const auto& c : cases) {
    Rig h;
    h.settings.DelayFactor = c.df;
    h.SetPicture(100, 80);
    h.fx->RevealTransition(9);
    auto& f = h.fx->floating();
    EXPECT_EQ(f.FloatStepX[0], c.sx) << c.df;
    EXPECT_EQ(f.FloatStepY[0], c.sy) << c.df;
    EXPECT_EQ(std::abs(f.FloatVX[0]), c.sx) << c.df;
    EXPECT_EQ(std::abs(f.FloatVY[0]), c.sy) << c.df;
  }
}

TEST(FloatTest, StartPlacesTheCopyInsideAndRunsEvery20Ms) {
  Rig h;
  h.SetPicture(200, 150);
  h.scene.shownPicture.visible = true;
  h.fx->RevealTransition(9);
  const auto& f = h.fx->floating();
  EXPECT_FALSE(h.scene.shownPicture.visible);
  EXPECT_TRUE(h.timers.floatTick.enabled());
  EXPECT_EQ(h.timers.floatTick.interval(), 20);
  EXPECT_EQ(h.fx->FloaterCount, 1);
  EXPECT_GE(f.FloatX[0], 0);
  EXPECT_LE(f.FloatX[0], 9600 - 3000);
  EXPECT_GE(f.FloatY[0], 0);
  EXPECT_LE(f.FloatY[0], 7200 - 2250);
  // Nothing is drawn before the first tick.
  EXPECT_TRUE(AllBlack(h.scene.form1));
  const int64_t t0 = h.host.clock.NowMicros();
  Tick(h);
  EXPECT_EQ(h.host.clock.NowMicros() - t0, 20000);
}

// One copy without trails: after every tick the window shows exactly the picture at
// its position, whatever the direction and across bounces (the strips it leaves are
// erased completely and nothing else).
TEST(FloatTest, OneCopyLeavesNothingBehindAcrossBounces) {
  const Geometry cases[] = {{640, 480, 160, 120, 5},
                            {640, 480, 320, 240, 1},
                            {800, 600, 57, 203, 10},
                            {640, 480, 640, 100, 5},
                            {1024, 768, 511, 3, 3}};
  for (const auto& g : cases) {
    Rig h(g.screenW, g.screenH);
    h.settings.DelayFactor = g.delayFactor;
    h.SetPicture(g.w, g.h);
    h.fx->RevealTransition(9);
    const auto& f = h.fx->floating();
    bool left = false, right = false, up = false, down = false;
    for (int t = 0; t < 400; ++t) {
      Tick(h);
      ASSERT_TRUE(h.scene.form1.SamePixels(Expected(h, {{f.FloatX[0], f.FloatY[0]}})))
          << g.w << "x" << g.h << " on " << g.screenW << "x" << g.screenH << ", tick " << t;
      left |= f.FloatVX[0] < 0;
      right |= f.FloatVX[0] > 0;
      up |= f.FloatVY[0] < 0;
      down |= f.FloatVY[0] > 0;
    }
    // Long enough to have bounced both ways where there is room to move.
    if (g.w < g.screenW) {
      EXPECT_TRUE(left && right) << g.w;
    }
    if (g.h < g.screenH / 2) {
      EXPECT_TRUE(up && down) << g.h;
    }
  }
}

// The four bounce rules, each at its boundary and one twip inside it. The move of
// this tick still uses the old velocity.
TEST(FloatTest, BouncesAtTheWindowEdges) {
  // 640 x 480 window (9600 x 7200 twips), 160 x 120 picture (2400 x 1800), steps 50, 35.
  struct Case {
    int32_t x, y;
    int16_t vx, vy;
    int16_t wantVX, wantVY;
  } cases[] = {
      {100, 3000, -50, 35, 50, 35},   // x - step = 0 after the move
      {101, 3000, -50, 35, -50, 35},  // 1 twip further in
      {7100, 3000, 50, 35, 50, 35},   // right edge + step = SW exactly
      {7101, 3000, 50, 35, -50, 35},  // 1 twip past it
      {3000, 70, 50, -35, 50, 35},    // y - step = 0
      {3000, 71, 50, -35, 50, -35},  {3000, 5330, 50, 35, 50, 35},  // bottom + step = SH exactly
      {3000, 5331, 50, 35, 50, -35}, {30, 7000, -50, 35, 50, -35},  // a corner: both at once
  };
  for (const auto& c : cases) {
    Rig h;
    h.SetPicture(160, 120);
    h.fx->RevealTransition(9);
    auto& f = h.fx->floating();
    f.FloatX[0] = c.x;
    f.FloatY[0] = c.y;
    f.FloatVX[0] = c.vx;
    f.FloatVY[0] = c.vy;
    Tick(h);
    EXPECT_EQ(f.FloatX[0], c.x + c.vx) << c.x << "," << c.y;
    EXPECT_EQ(f.FloatY[0], c.y + c.vy) << c.x << "," << c.y;
    EXPECT_EQ(f.FloatVX[0], c.wantVX) << c.x << "," << c.y;
    EXPECT_EQ(f.FloatVY[0], c.wantVY) << c.x << "," << c.y;
  }
}

// A copy at exactly (0, 0) never moves, and it is shown whole: nothing it left
// behind needs erasing, so no strip cuts into it.
TEST(FloatTest, CopyAtTheOriginStaysWhole) {
  Rig h;
  h.SetPicture(160, 120);
  h.fx->RevealTransition(9);
  auto& f = h.fx->floating();
  f.FloatX[0] = 0;
  f.FloatY[0] = 0;
  for (int t = 0; t < 50; ++t) {
    Tick(h);
    ASSERT_EQ(f.FloatX[0], 0);
    ASSERT_EQ(f.FloatY[0], 0);
    ASSERT_TRUE(h.scene.form1.SamePixels(Expected(h, {{0, 0}}))) << t;
  }
}

// Copies whose next positions overlap both reverse both components in the tick
// that finds it; a copy is tested against later ones only until its first hit.
TEST(FloatTest, CopiesWhoseNextPositionsOverlapTurnBackTogether) {
  struct Copy {
    int32_t x, y;
    int16_t vx, vy;
  };
  struct Case {
    const char* name;
    Copy c[3];
    int16_t want[3][2];
  } cases[] = {
      // 1 comes from the right towards 0; their next positions touch (x2 = x1 + W).
      {"meeting",
       {{1000, 1000, 50, 35}, {3600, 1000, -50, 35}, {6000, 4500, 50, 35}},
       {{-50, -35}, {50, -35}, {50, 35}}},
      // One twip further apart: no overlap, nothing changes.
      {"one twip apart",
       {{1000, 1000, 50, 35}, {3601, 1000, -50, 35}, {6000, 4500, 50, 35}},
       {{50, 35}, {-50, 35}, {50, 35}}},
      // 0 overlaps both 1 and 2: only its first hit counts, so 2 keeps its course.
      {"first hit only",
       {{4000, 3000, 50, 35}, {1700, 3000, 50, 35}, {6300, 3000, 50, 35}},
       {{-50, -35}, {-50, -35}, {50, 35}}},
  };
  for (const auto& c : cases) {
    Rig h;
    h.SetPicture(160, 120);
    h.fx->RevealTransition(15);
    auto& f = h.fx->floating();
    h.fx->FloaterCount = 3;
    for (int i = 0; i < 3; ++i) {
      f.FloatStepX[size_t(i)] = 50;
      f.FloatStepY[size_t(i)] = 35;
      f.FloatX[size_t(i)] = c.c[i].x;
      f.FloatY[size_t(i)] = c.c[i].y;
      f.FloatVX[size_t(i)] = c.c[i].vx;
      f.FloatVY[size_t(i)] = c.c[i].vy;
    }
    Tick(h);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.FloatX[size_t(i)], c.c[i].x + c.c[i].vx) << c.name << " " << i;
      EXPECT_EQ(f.FloatVX[size_t(i)], c.want[i][0]) << c.name << " " << i;
      EXPECT_EQ(f.FloatVY[size_t(i)], c.want[i][1]) << c.name << " " << i;
    }
  }
}

TEST(FloatTest, FloatFillKeepsEveryCopyUntilStopFloat) {
  Rig h;
  h.SetPicture(100, 75);
  ASSERT_TRUE(PictureHasNoBlack(h));
  h.fx->RevealTransition(16);
  EXPECT_TRUE(h.fx->LeaveTrails);
  const int n = h.fx->FloaterCount;
  EXPECT_TRUE(n == 2 || n == 3);
  Surface before = h.scene.form1;
  for (int t = 0; t < 200; ++t) {
    Tick(h);
    const Surface& now = h.scene.form1;
    for (size_t i = 0; i < now.pixels().size(); ++i)
      ASSERT_FALSE(before.pixels()[i] != kBlack && now.pixels()[i] == kBlack) << "tick " << t;
    before = now;
  }
  // The trail covers far more than the copies themselves.
  EXPECT_GT(Lit(h.scene.form1), 4 * n * 100 * 75);

  h.fx->EraseTransition(16);
  EXPECT_TRUE(AllBlack(h.scene.form1));
  EXPECT_FALSE(h.timers.floatTick.enabled());
  EXPECT_FALSE(h.scene.shownPicture.visible);
  EXPECT_FALSE(h.fx->LeaveTrails);
  EXPECT_EQ(h.fx->FloaterCount, 1);
}

TEST(FloatTest, MultipleFloatErasesItsStrips) {
  Rig h;
  h.SetPicture(100, 75);
  h.fx->RevealTransition(15);
  const int n = h.fx->FloaterCount;
  for (int t = 0; t < 200; ++t) {
    Tick(h);
    ASSERT_LE(Lit(h.scene.form1), int64_t(n) * 100 * 75) << t;
  }
  h.fx->EraseTransition(15);
  EXPECT_TRUE(AllBlack(h.scene.form1));
  EXPECT_FALSE(h.timers.floatTick.enabled());
}

// With room to spare, the copies start apart from one another.
TEST(FloatTest, PlacedCopiesDoNotOverlapWhenThereIsRoom) {
  Rig h;
  h.SetPicture(60, 45);
  for (int run = 0; run < 20; ++run) {
    h.fx->RevealTransition(15);
    const auto& f = h.fx->floating();
    const int n = h.fx->FloaterCount;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (a != b) {
          EXPECT_EQ(f.ImagesCollide(f.FloatX[size_t(a)], f.FloatY[size_t(a)], f.FloatX[size_t(b)],
                                    f.FloatY[size_t(b)]),
                    0)
              << "run " << run;
        }
    h.fx->EraseTransition(15);
  }
}

// Where every position overlaps, each copy is tested 20 times and then stays at the
// position drawn last. The draws are replayed on a copy of the generator: the
// count of 2 or 3, then per copy a position, 20 redraws and the two signs.
TEST(FloatTest, PlacementGivesUpAfter20Tries) {
  Rig h;
  h.SetPicture(600, 440);  // 600 x 600 twips of room: every pair overlaps
  RandomGenerator replay = h.rng;
  h.fx->RevealTransition(15);
  const auto& f = h.fx->floating();

  const int16_t n = replay.RandomInt(2, 3);
  ASSERT_EQ(h.fx->FloaterCount, n);
  for (int k = 0; k < n; ++k) {
    int16_t x = 0, y = 0;
    for (int draw = 0; draw < 21; ++draw) {
      y = replay.RandomInt(0, 600);
      x = replay.RandomInt(0, 600);
    }
    const int16_t sx = replay.RandomInt(1, 100) < 50 ? -50 : 50;
    const int16_t sy = replay.RandomInt(1, 100) < 50 ? -35 : 35;
    EXPECT_EQ(f.FloatX[size_t(k)], x) << k;
    EXPECT_EQ(f.FloatY[size_t(k)], y) << k;
    EXPECT_EQ(f.FloatVX[size_t(k)], sx) << k;
    EXPECT_EQ(f.FloatVY[size_t(k)], sy) << k;
  }
  // Nothing more was drawn.
  EXPECT_EQ(h.rng.NextRandom(), replay.NextRandom());
}

// A 4K window is 57600 twips wide: positions use the whole width and copies beyond
// 32767 twips are drawn where they are.
TEST(FloatTest, PositionsSpanA4KWindow) {
  Rig h(3840, 2160);
  h.SetPicture(960, 540);
  int32_t widest = 0;
  for (int run = 0; run < 30; ++run) {
    h.fx->RevealTransition(9);
    const auto& f = h.fx->floating();
    EXPECT_GE(f.FloatX[0], 0);
    EXPECT_LE(f.FloatX[0], 57600 - 14400);
    EXPECT_GE(f.FloatY[0], 0);
    EXPECT_LE(f.FloatY[0], 32400 - 8100);
    widest = std::max(widest, f.FloatX[0]);
    h.fx->EraseTransition(9);
  }
  EXPECT_GT(widest, 32767);

  h.fx->RevealTransition(9);
  auto& f = h.fx->floating();
  f.FloatX[0] = 40000;
  f.FloatY[0] = 20000;
  f.FloatVX[0] = 50;
  f.FloatVY[0] = 35;
  for (int t = 0; t < 60; ++t) {
    Tick(h);
    ASSERT_TRUE(h.scene.form1.SamePixels(Expected(h, {{f.FloatX[0], f.FloatY[0]}}))) << t;
  }
  EXPECT_EQ(f.FloatX[0], 43000);
}

// Non-zero exactly when two picture-sized rectangles overlap or touch.
TEST(FloatTest, ImagesCollideIsOverlapOfTwoPictureRectangles) {
  Rig h;
  h.SetPicture(20, 10);  // 300 x 150 twips
  const auto& f = h.fx->floating();
  for (int32_t dy = -200; dy <= 200; dy += 25)
    for (int32_t dx = -400; dx <= 400; dx += 25) {
      const bool overlap = std::abs(dx) <= 300 && std::abs(dy) <= 150;
      EXPECT_EQ(f.ImagesCollide(1000 + dx, 1000 + dy, 1000, 1000) != 0, overlap) << dx << "," << dy;
    }
  // The first test that holds decides the value.
  EXPECT_EQ(f.ImagesCollide(1000, 1000, 1000, 1000), 3);
  EXPECT_EQ(f.ImagesCollide(900, 900, 1000, 1000), 1);
  EXPECT_EQ(f.ImagesCollide(1100, 900, 1000, 1000), 2);
  EXPECT_EQ(f.ImagesCollide(900, 1100, 1000, 1000), 4);
  EXPECT_EQ(f.ImagesCollide(1301, 1000, 1000, 1000), 0);
}

}  // namespace
}  // namespace bf::test

// Flying Images (13) and Flying Images 2 (14) on the virtual host: the frame strip
// (sizes, layout, contents, preview, failures) and the flight on Timer5, driven by
// the virtual clock and checked pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "effects/strip_layout.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

struct Rig : TimedEffectHarness {
  using TimedEffectHarness::TimedEffectHarness;
  using TimedEffectHarness::Prepare;
  bool Prepare(int32_t w, int32_t h) { return Prepare(w, h, 13); }
  FlyingEffect& flying() { return fx->flying(); }
  // Where a copy of the given offset from the centre is drawn, in pixels.
  Point At(int32_t dx, int32_t dy) const {
    return {scene.ToPxX(scene.WidthTw() / 2.0 + dx), scene.ToPxY(scene.HeightTw() / 2.0 - dy)};
  }
};

// Draws frame i of the strip at pixel p on a black window the size of the screen.
void Paint(Surface& onto, const Rig& h, int i, Point p) {
  const Rect f = h.FrameRect(i);
  onto.Blit(p.x, p.y, h.scene.nextPicture, f.x, f.y, f.w, f.h);
}

struct StripCase {
  int32_t screenW, screenH, w, h;
};

// Frame i fits a box of 1 / (44 - 2i) of the window: 1/44 for frame 0, 1/4 for
// frame 20, keeping the picture's shape and never enlarging it.
TEST(FlyingTest, FramesFitBoxesFromA44thToAQuarterOfTheWindow) {
  const StripCase cases[] = {{640, 480, 800, 600}, {640, 480, 1000, 400},
                             {800, 600, 300, 900}, {1920, 1080, 2400, 1800},
                             {1280, 1024, 64, 48}, {640, 480, 2000, 2000}};
  for (const auto& c : cases) {
    Rig h(c.screenW, c.screenH);
    ASSERT_TRUE(h.Prepare(c.w, c.h));
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " on " +
                             std::to_string(c.screenW) + "x" + std::to_string(c.screenH);
    const FrameStrip& st = h.strip();
    int32_t height = 0;
    for (int i = 0; i <= 20; ++i) {
      const double bw = c.screenW / double(44 - 2 * i), bh = c.screenH / double(44 - 2 * i);
      const int32_t fw = st.FrameWidth[size_t(i)], fh = st.FrameHeight[size_t(i)];
      EXPECT_LE(fw, bw + 1) << what << " frame " << i;
      EXPECT_LE(fh, bh + 1) << what << " frame " << i;
      const bool touches = std::abs(fw - bw) <= 1 || std::abs(fh - bh) <= 1;
      const bool whole = fw == c.w && fh == c.h;
      EXPECT_TRUE(touches || whole) << what << " frame " << i;
      EXPECT_LE(std::abs(int64_t(fw) * c.h - int64_t(fh) * c.w), c.w + c.h)
          << what << " frame " << i;
      if (i < 20) {
        EXPECT_LE(fw, st.FrameWidth[size_t(i + 1)]) << what;
      }
      height = std::max(height, fh);
    }
    EXPECT_TRUE(StripIsPacked(st, h.scene.nextPicture, 21)) << what;
    EXPECT_EQ(h.scene.nextPicture.height() > 0, height > 0) << what;
  }
  // A screen-shaped picture on 1920 x 1080: a quarter and a 44th of the window.
  Rig h(1920, 1080);
  ASSERT_TRUE(h.Prepare(1920, 1080));
  EXPECT_EQ(h.strip().FrameWidth[20], 480);
  EXPECT_EQ(h.strip().FrameHeight[20], 270);
  EXPECT_EQ(h.strip().FrameWidth[0], 44);   // 1920 / 44 = 43.6
  EXPECT_EQ(h.strip().FrameHeight[0], 25);  // 1080 / 44 = 24.5
}

// Every frame is resized from the image as loaded (not from the frame before), the
// strip holds exactly those pixels, and no full-size copy of the image is kept once
// the frames hold it: the component ends with the last, smallest frame.
TEST(FlyingTest, EveryFrameIsScaledFromTheImageAsLoaded) {
  Rig h(640, 480);
  const size_t before = h.host.imaging.resizes.size();
  ASSERT_TRUE(h.Prepare(801, 599));
  const auto& resizes = h.host.imaging.resizes;
  ASSERT_EQ(resizes.size() - before, 21u);
  for (int i = 20; i >= 0; --i) {
    const Rect f = h.FrameRect(i);
    EXPECT_EQ(resizes[before + size_t(20 - i)], (Size{f.w, f.h})) << i;
    EXPECT_TRUE(RegionIs(h.scene.nextPicture, f, Scaled(h.picture(), f.w, f.h), 0, 0)) << i;
  }
  EXPECT_EQ(h.limage->PixelSize(), (Size{h.FrameRect(0).w, h.FrameRect(0).h}));
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(h.flying().StageCount[size_t(i)], 0);
}

// While the frames are built the largest one is uncovered at the centre, left to
// right; once they are all built the window is black again.
TEST(FlyingTest, PreviewUncoversTheLargestFrameAndIsErased) {
  Rig h(640, 480);
  h.SetPicture(800, 600);
  int yields = 0;
  Surface atLast;
  h.host.pump.onYield = [&] {
    if (++yields == 21) atLast = h.scene.form1;  // frame 0 resized, not yet previewed
  };
  h.fx->PrepareImageForEffect(13);
  h.host.pump.onYield = nullptr;
  EXPECT_TRUE(AllBlack(h.scene.form1));

  ASSERT_EQ(yields, 21);
  const Rect f20 = h.FrameRect(20);
  ASSERT_EQ(f20.w, 160);
  const int32_t L = 320 - 80, T = 240 - 60;
  const int32_t shown = RoundHalfEven(f20.w / 21.0 * 19) + RoundHalfEven(f20.w / 21.0 + 1);
  EXPECT_TRUE(RegionIs(atLast, {L, T, shown, f20.h}, h.scene.nextPicture, f20.x, f20.y));
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      if (x < L || x >= L + shown || y < T || y >= T + f20.h) {
        ASSERT_EQ(atLast.Pixel(x, y), kBlack) << x << "," << y;
      }
}

TEST(FlyingTest, AFrameThatCannotBeMadeEndsTheRunWithAMessage) {
  Rig h;
  h.SetPicture(800, 600);
  h.host.imaging.files[h.PicturePath()].failResize = true;
  EXPECT_FALSE(h.flying().PrepareFlyingFrames());
  EXPECT_TRUE(h.exitRequested);
  ASSERT_EQ(h.host.messages.shown.size(), 1u);
  EXPECT_EQ(h.host.messages.shown[0].text, "Can not Resize Image for Flying Images Effect.");
  EXPECT_EQ(h.host.messages.shown[0].title, "Brightfolio");
  EXPECT_EQ(h.host.messages.shown[0].buttons, MsgButtons::Ok);

  // An exit already under way is not reported.
  Rig quiet;
  quiet.SetPicture(800, 600);
  quiet.host.imaging.files[quiet.PicturePath()].failResize = true;
  quiet.exitRequested = true;
  EXPECT_FALSE(quiet.flying().PrepareFlyingFrames());
  EXPECT_TRUE(quiet.host.messages.shown.empty());
}

TEST(FlyingTest, AnExitDuringPreparationEndsItQuietly) {
  Rig h;
  h.SetPicture(800, 600);
  const size_t before = h.host.imaging.resizes.size();
  h.host.pump.onYield = [&] { h.exitRequested = true; };
  EXPECT_FALSE(h.flying().PrepareFlyingFrames());
  EXPECT_EQ(h.host.imaging.resizes.size() - before, 1u);
  EXPECT_TRUE(h.host.messages.shown.empty());
}

// A copy's distance from the centre grows by 1 + GrowthPercent / 100 + s /
// DepthDivisor at stage s, keeping its direction.
TEST(FlyingTest, DistanceGrowsWithTheScreenWidthTuning) {
  struct Case {
    int32_t w, h;
    int16_t growth, depth;
    double factor;
  } cases[] = {{800, 600, 4, 175, 6.67}, {1280, 1024, 8, 225, 10.81}};
  for (const auto& c : cases) {
    Rig h(c.w, c.h);
    h.growthPercent = c.growth;
    h.depthDivisor = c.depth;
    ASSERT_TRUE(h.Prepare(320, 240));
    auto& f = h.flying();
    f.StageCount[0] = 1;
    f.FlyerX[0] = 3000;
    f.FlyerY[0] = -1800;
    h.fx->RevealTransition(13);
    for (int t = 1; t <= 20; ++t) {
      h.Tick();
      f.StageCount[0] = 0;  // only the copy under test flies
    }
    ASSERT_EQ(f.StageCount[20], 1);
    EXPECT_NEAR(f.FlyerX[20] / 3000.0, c.factor, 0.01) << c.w;
    EXPECT_NEAR(double(f.FlyerY[20]) / f.FlyerX[20], -0.6, 0.001) << c.w;
  }
}

// One copy followed through its life: after tick k it is the only thing on screen
// besides the copy born in that tick, drawn with frame k; after tick 21 it is gone.
TEST(FlyingTest, ACopyLives21Ticks) {
  Rig h(800, 600);
  h.growthPercent = 4;
  h.depthDivisor = 175;
  ASSERT_TRUE(h.Prepare(800, 600));
  auto& f = h.flying();
  f.StageCount[0] = 1;
  f.FlyerX[0] = 450;
  f.FlyerY[0] = 300;
  h.fx->RevealTransition(13);
  for (int k = 1; k <= 22; ++k) {
    h.Tick();
    Surface lone(800, 600);
    if (k <= 20) Paint(lone, h, k, h.At(f.FlyerX[size_t(k)], f.FlyerY[size_t(k)]));
    Surface expected(800, 600);
    if (f.StageCount[0] == 1) Paint(expected, h, 0, h.At(f.FlyerX[0], f.FlyerY[0]));
    if (k <= 20) Paint(expected, h, k, h.At(f.FlyerX[size_t(k)], f.FlyerY[size_t(k)]));
    ASSERT_TRUE(h.scene.form1.SamePixels(expected)) << "tick " << k;
    for (int s = 1; s <= 20; ++s) ASSERT_EQ(f.StageCount[size_t(s)], s == k ? 1 : 0) << k;
    // Take the newborn copy away again, so only the one under test flies on.
    f.StageCount[0] = 0;
    h.scene.form1 = lone;
  }
}

bool NothingWentDark(const Surface& before, const Surface& now) {
  for (size_t i = 0; i < now.pixels().size(); ++i)
    if (before.pixels()[i] != kBlack && now.pixels()[i] == kBlack) return false;
  return true;
}

TEST(FlyingTest, WithTrailsNothingIsErasedUntilStopFlying) {
  Rig h;
  ASSERT_TRUE(h.Prepare(640, 480, 14));
  for (uint32_t p : h.picture().pixels()) ASSERT_NE(p, kBlack);
  h.fx->RevealTransition(14);
  EXPECT_TRUE(h.fx->LeaveTrails);
  Surface before = h.scene.form1;
  for (int t = 0; t < 80; ++t) {
    h.Tick();
    ASSERT_TRUE(NothingWentDark(before, h.scene.form1)) << t;
    before = h.scene.form1;
  }
  EXPECT_FALSE(AllBlack(h.scene.form1));
  h.fx->EraseTransition(14);
  EXPECT_TRUE(AllBlack(h.scene.form1));
  EXPECT_FALSE(h.timers.flyingTick.enabled());
  EXPECT_FALSE(h.fx->LeaveTrails);
  EXPECT_TRUE(h.fx->StopAnimations);
}

TEST(FlyingTest, WithoutTrailsCopiesAreErasedAsTheyMove) {
  Rig h;
  ASSERT_TRUE(h.Prepare(640, 480));
  h.scene.shownPicture.visible = true;
  h.fx->RevealTransition(13);
  EXPECT_FALSE(h.scene.shownPicture.visible);
  EXPECT_FALSE(h.fx->StopAnimations);
  EXPECT_TRUE(h.timers.flyingTick.enabled());
  EXPECT_EQ(h.timers.flyingTick.interval(), 100);
  Surface before = h.scene.form1;
  int darkened = 0;
  for (int t = 0; t < 80; ++t) {
    h.Tick();
    darkened += !NothingWentDark(before, h.scene.form1);
    before = h.scene.form1;
  }
  EXPECT_GT(darkened, 20);
  h.fx->EraseTransition(13);
  EXPECT_TRUE(AllBlack(h.scene.form1));
  EXPECT_FALSE(h.timers.flyingTick.enabled());
}

// New copies start at least a twip from the centre and within 0.35 of the half
// screen, in all four directions, on about every second tick.
TEST(FlyingTest, NewCopiesStartNearTheCentre) {
  Rig h;
  ASSERT_TRUE(h.Prepare(320, 240));
  h.fx->RevealTransition(13);
  auto& f = h.flying();
  int born = 0;
  bool quadrant[2][2] = {};
  for (int t = 0; t < 300; ++t) {
    h.Tick();
    if (f.StageCount[0] != 1) continue;
    ++born;
    EXPECT_GE(std::abs(f.FlyerX[0]), 1);
    EXPECT_LE(std::abs(f.FlyerX[0]), 1680);  // 0.35 x 4800
    EXPECT_GE(std::abs(f.FlyerY[0]), 1);
    EXPECT_LE(std::abs(f.FlyerY[0]), 1260);  // 0.35 x 3600
    quadrant[f.FlyerX[0] > 0][f.FlyerY[0] > 0] = true;
  }
  EXPECT_GT(born, 100);
  EXPECT_LT(born, 200);
  EXPECT_TRUE(quadrant[0][0] && quadrant[0][1] && quadrant[1][0] && quadrant[1][1]);
}

// The erase half can run inside a tick's yield; the tick then ends right after the
// yield, drawing nothing more and drawing no random numbers.
TEST(FlyingTest, StopFlyingDuringATicksYieldEndsThatTick) {
  for (bool restart : {false, true}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(640, 480));
    auto& f = h.flying();
    f.StageCount[3] = 1;
    f.FlyerX[3] = 900;
    f.FlyerY[3] = 700;
    h.fx->RevealTransition(13);
    int yieldsInTick = 0;
    h.host.pump.onYield = [&] {
      if (!h.timers.flyingTick.running()) return;
      if (++yieldsInTick == 1) {
        h.fx->EraseTransition(13);
        // The next image may be flying again before the old tick resumes.
        if (restart) h.fx->RevealTransition(13);
      }
    };
    RandomGenerator replay = h.rng;
    h.Tick();
    EXPECT_EQ(yieldsInTick, 1) << restart;
    EXPECT_TRUE(AllBlack(h.scene.form1)) << restart;
    EXPECT_EQ(f.StageCount[4], 0) << restart;
    EXPECT_EQ(h.rng.NextRandom(), replay.NextRandom()) << restart;
    // The new flight keeps its timer.
    EXPECT_EQ(h.timers.flyingTick.enabled(), restart);
  }
}

TEST(FlyingTest, ATickEndsAtOnceWhenStoppedOrExiting) {
  struct Case {
    bool stop, exit, atYield;
  } cases[] = {{true, false, false}, {false, true, false}, {false, true, true}};
  for (const auto& c : cases) {
    Rig h;
    ASSERT_TRUE(h.Prepare(640, 480));
    auto& f = h.flying();
    f.StageCount[3] = 1;
    f.FlyerX[3] = 900;
    f.FlyerY[3] = 700;
    h.fx->RevealTransition(13);
    if (c.atYield) {
      h.host.pump.onYield = [&] { h.exitRequested = c.exit; };
    } else {
      h.fx->StopAnimations = c.stop;
      h.exitRequested = c.exit;
    }
    RandomGenerator replay = h.rng;
    h.Tick();
    EXPECT_FALSE(h.timers.flyingTick.enabled()) << c.stop << c.exit << c.atYield;
    EXPECT_TRUE(AllBlack(h.scene.form1)) << c.stop << c.exit << c.atYield;
    EXPECT_EQ(h.rng.NextRandom(), replay.NextRandom());
  }
}

}  // namespace
}  // namespace bf::test

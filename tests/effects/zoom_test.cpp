// Zoom (21), Corner Zoom 1 (22) and Corner Zoom 2 (23) on the virtual host: the ten
// frames, scaled from the picture as they are drawn, the zoom-in and zoom-out ticks on
// the virtual clock, the waits of the erase halves, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

struct Rig : TimedEffectHarness {
  using TimedEffectHarness::TimedEffectHarness;
  ZoomEffect& zoom() { return fx->zoom(); }
  // Frame k centred on the screen.
  Point Centred(int k) const {
    return {RoundHalfEven(scene.screen.widthPx / 2 - strip().FrameWidth[size_t(k)] / 2.0),
            RoundHalfEven(scene.screen.heightPx / 2 - strip().FrameHeight[size_t(k)] / 2.0)};
  }
  // Frame k as a strip of frames held it: a copy of the picture as loaded, resized.
  Surface Frame(int k) const { return Scaled(picture(), FrameRect(k).w, FrameRect(k).h); }
  void Paint(Surface& onto, int k, Point p) const {
    const Rect f = FrameRect(k);
    onto.Blit(p.x, p.y, Frame(k), 0, 0, f.w, f.h);
  }
  // Runs the zoom-in to its end (ten frames and the stopping tick).
  void ZoomIn(Timer& t) {
    while (t.enabled()) Tick();
  }
};

bool Inside(const Rect& r, int32_t x, int32_t y) {
  return x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom();
}

// Wraps a timer's handler with code run before and after each tick.
void Watch(Timer& t, std::function<void()> before, std::function<void()> after = nullptr) {
  auto inner = t.handler;
  t.handler = [inner, before, after] {
    if (before) before();
    inner();
    if (after) after();
  };
}

TEST(ZoomTest, FramesGrowInTenthsOfTheScreen) {
  struct Case {
    int16_t effect;
    int32_t screenW, screenH, w, h;
    double f;
  } cases[] = {{21, 640, 480, 1280, 960, 1.0},
               {22, 640, 480, 800, 600, 0.6},
               {23, 800, 600, 333, 900, 0.6},
               {21, 1024, 768, 300, 200, 1.0},
               {21, 640, 480, 3000, 100, 1.0}};
  for (const auto& c : cases) {
    Rig h(c.screenW, c.screenH);
    ASSERT_TRUE(h.Prepare(c.w, c.h, c.effect));
    const std::string what = "effect " + std::to_string(c.effect) + " " + std::to_string(c.w) +
                             "x" + std::to_string(c.h);
    for (int k = 0; k < 10; ++k) {
      const double bw = c.screenW * c.f * (k + 1) / 10, bh = c.screenH * c.f * (k + 1) / 10;
      const Rect r = h.FrameRect(k);
      EXPECT_LE(r.w, bw + 1) << what << " frame " << k;
      EXPECT_LE(r.h, bh + 1) << what << " frame " << k;
      const bool touches = std::abs(r.w - bw) <= 1 || std::abs(r.h - bh) <= 1;
      EXPECT_TRUE(touches || (r.w == c.w && r.h == c.h)) << what << " frame " << k;
    }
    // No strip of frames is held: each is scaled from the image as loaded as it is drawn.
    EXPECT_TRUE(h.scene.nextPicture.empty()) << what;
    h.fx->RevealTransition(c.effect);
    Timer& in = c.effect == 21 ? h.timers.zoomIn : h.timers.cornerZoomIn;
    for (int k = 0; k < 10; ++k) {
      h.Tick();
      const Rect r = h.FrameRect(k);
      // Centred, or the last of the four corner copies drawn.
      const Point at = c.effect == 21 ? h.Centred(k) : h.zoom().CornerPos[3];
      EXPECT_TRUE(RegionIs(h.scene.form1, {at.x, at.y, r.w, r.h}, Scaled(h.picture(), r.w, r.h), 0, 0))
          << what << " frame " << k;
    }
    h.ZoomIn(in);
  }
  Rig whole;
  ASSERT_TRUE(whole.Prepare(1280, 960, 21));
  EXPECT_EQ(whole.FrameRect(9), (Rect{whole.FrameRect(9).x, whole.FrameRect(9).y, 640, 480}));
  Rig corner;
  ASSERT_TRUE(corner.Prepare(800, 600, 22));
  EXPECT_EQ(corner.FrameRect(9), (Rect{corner.FrameRect(9).x, corner.FrameRect(9).y, 384, 288}));
}

// Every frame drawn, on the way in and out, is the frame the strip of ten used to hold
// pixel for pixel: a copy of the picture as loaded, resized on its own instance and handed
// over.
TEST(ZoomTest, FramesDrawnAreTheFramesAStripOfResizedCopiesHeld) {
  for (int16_t e : {21, 22, 23})
    for (Size pic : {Size{1280, 960}, Size{500, 700}, Size{2000, 300}}) {
      const std::string what = std::to_string(e) + " " + std::to_string(pic.w) + "x" + std::to_string(pic.h);
      Rig h;
      h.SetPicture(pic.w, pic.h);
      std::vector<Surface> strip;
      for (int k = 0; k < 10; ++k) strip.emplace_back();
      auto old = h.host.imaging.Create();
      ASSERT_TRUE(h.Prepare(pic.w, pic.h, e));
      for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(old->Load(h.PicturePath()));
        ASSERT_TRUE(old->Resize(h.FrameRect(k).w, h.FrameRect(k).h));
        old->HandOver(strip[size_t(k)]);
      }
      // Each frame as the tick leaves it, where no other copy covers it.
      std::vector<std::pair<int, Surface>> drawn;
      auto frameAt = [&](int k, Point at) {
        Surface f(h.FrameRect(k).w, h.FrameRect(k).h);
        f.Blit(0, 0, h.scene.form1, at.x, at.y, f.width(), f.height());
        drawn.emplace_back(k, std::move(f));
      };
      h.fx->RevealTransition(e);
      for (int k = 0; k < 10; ++k) {
        h.Tick();
        frameAt(k, e == 21 ? h.Centred(k) : h.zoom().CornerPos[3]);
      }
      Timer& out = e == 21 ? h.timers.zoomOut : h.timers.cornerZoomOut;
      Watch(out, nullptr, [&] {
        const int k = e == 21 ? 10 - h.zoom().ZoomOutCount - 1 : h.zoom().CornerOutFrame - 1;
        const bool drew = e == 21 ? h.zoom().ZoomOutCount != 0 : h.zoom().CornerOutCount > 1;
        if (drew && k >= 0) frameAt(k, e == 21 ? h.Centred(k) : h.zoom().CornerPos[3]);
      });
      h.fx->EraseTransition(e);
      ASSERT_EQ(drawn.size(), 19u) << what;
      for (const auto& [k, f] : drawn) EXPECT_TRUE(f.SamePixels(strip[size_t(k)])) << what << " frame " << k;
    }
}

// The sequencer loads the next picture before the erase half: the zoom-out still draws
// the picture that zoomed in, and the loaded one is left for the next reveal.
TEST(ZoomTest, TheZoomOutDrawsThePictureThatZoomedInAfterTheNextLoad) {
  for (int16_t e : {21, 22}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    const Surface first = h.picture();
    h.fx->RevealTransition(e);
    h.ZoomIn(e == 21 ? h.timers.zoomIn : h.timers.cornerZoomIn);
    h.host.imaging.Add(h.PicturePath(9), 1280, 960, 9);
    ASSERT_TRUE(h.limage->Load(h.PicturePath(9)));
    Surface atFirstFrame;
    Point at;
    Timer& out = e == 21 ? h.timers.zoomOut : h.timers.cornerZoomOut;
    Watch(out, nullptr, [&] {
      if (atFirstFrame.empty() && (e == 21 || h.zoom().CornerOutCount > 1)) {
        atFirstFrame = h.scene.form1;
        at = e == 21 ? h.Centred(8) : h.zoom().CornerPos[3];
      }
    });
    h.fx->EraseTransition(e);
    const Rect f8 = h.FrameRect(8);
    ASSERT_FALSE(atFirstFrame.empty()) << e;
    EXPECT_TRUE(RegionIs(atFirstFrame, {at.x, at.y, f8.w, f8.h}, Scaled(first, f8.w, f8.h), 0, 0)) << e;
    EXPECT_TRUE(h.limage->HasImage()) << e;
  }
}

// Memory: once prepared, only the frame scaler holds the picture, without the file's
// bytes (no frame is larger than frame 9); the erase half lets it go, and a step effect's
// preparation does too.
TEST(ZoomTest, ThePictureIsHeldOnceAndLetGoWhenTheZoomEnds) {
  for (int16_t e : {21, 22}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    EXPECT_FALSE(h.limage->HasImage()) << e;
    EXPECT_TRUE(h.limage2->HasImage()) << e;
    ASSERT_FALSE(h.host.imaging.bytesDropped.empty()) << e;
    EXPECT_EQ(h.host.imaging.bytesDropped.back(), (Size{h.FrameRect(9).w, h.FrameRect(9).h})) << e;
    h.fx->RevealTransition(e);
    h.fx->EraseTransition(e);
    EXPECT_FALSE(h.limage2->HasImage()) << e;

    ASSERT_TRUE(h.Prepare(1280, 960, e));
    ASSERT_TRUE(h.limage->Load(h.PicturePath()));
    h.fx->PrepareImageForEffect(3);
    EXPECT_FALSE(h.limage2->HasImage()) << e;
  }
}

// A frame that cannot be made at a tick ends the run with the message the preparation
// gives, and stops the timer.
TEST(ZoomTest, AFrameThatCannotBeMadeAtATickEndsTheRun) {
  for (int16_t e : {21, 22}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    h.fx->RevealTransition(e);
    h.Tick();
    h.host.imaging.files[h.PicturePath()].failResize = true;
    h.Tick();
    EXPECT_TRUE(h.exitRequested) << e;
    ASSERT_EQ(h.host.messages.shown.size(), 1u) << e;
    EXPECT_EQ(h.host.messages.shown[0].text, "Can not Resize Image for Zoom Effect");
    EXPECT_FALSE(h.timers.zoomIn.enabled() || h.timers.cornerZoomIn.enabled()) << e;
  }
}

// While the frames are built, frame 1 is uncovered at the centre; it stays there
// until the effect starts.
TEST(ZoomTest, PreviewLeavesFrameOneAtTheCentre) {
  Rig h;
  ASSERT_TRUE(h.Prepare(1280, 960, 21));
  const Rect f1 = h.FrameRect(1);
  ASSERT_EQ(f1.w, 128);
  const Point c = h.Centred(1);
  const Rect shown{c.x, c.y, f1.w, f1.h};
  EXPECT_TRUE(RegionIs(h.scene.form1, shown, h.Frame(1), 0, 0));
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      if (!Inside(shown, x, y)) {
        ASSERT_EQ(h.scene.form1.Pixel(x, y), kBlack) << x << "," << y;
      }
  h.fx->RevealTransition(21);
  EXPECT_TRUE(AllBlack(h.scene.form1));
}

// The window is of one colour, holding no pixels of its own, wherever the zoom shows
// nothing: once the start has cleared the preview, and once the erase half is over.
TEST(ZoomTest, TheWindowHoldsNoPixelsWhereTheZoomShowsNothing) {
  for (int16_t e : {21, 22, 23}) {
    Rig h;
    ASSERT_TRUE(h.scene.form1.OneColour());
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    h.fx->RevealTransition(e);
    EXPECT_TRUE(h.scene.form1.OneColour()) << e;
    h.Tick();
    EXPECT_FALSE(h.scene.form1.OneColour()) << e;
    h.fx->EraseTransition(e);
    EXPECT_TRUE(h.scene.form1.OneColour()) << e;
    EXPECT_EQ(h.scene.form1.Colour(), kBlack) << e;
  }
}

TEST(ZoomTest, AFrameThatCannotBeMadeEndsTheRunWithAMessage) {
  Rig h;
  h.SetPicture(800, 600);
  h.host.imaging.files[h.PicturePath()].failResize = true;
  EXPECT_FALSE(h.zoom().PrepareZoomFrames(Family::Zoom));
  EXPECT_TRUE(h.exitRequested);
  ASSERT_EQ(h.host.messages.shown.size(), 1u);
  EXPECT_EQ(h.host.messages.shown[0].text, "Can not Resize Image for Zoom Effect");
  EXPECT_EQ(h.host.messages.shown[0].buttons, MsgButtons::Ok);
}

// Ten ticks draw frames 0 to 9 centred, each over the one before; the eleventh
// stops the timer and leaves the full picture.
TEST(ZoomTest, TenTicksDrawFramesZeroToNineAndTheEleventhStops) {
  Rig h;
  ASSERT_TRUE(h.Prepare(1280, 960, 21));
  h.scene.shownPicture.visible = true;
  h.fx->RevealTransition(21);
  EXPECT_FALSE(h.scene.shownPicture.visible);
  EXPECT_TRUE(h.timers.zoomIn.enabled());
  // Whatever lands on the window before the first tick is cleared by it.
  h.scene.form1.Fill({0, 0, 50, 50}, 0xFFFFFFFFu);
  Surface expected(640, 480);
  int64_t last = h.host.clock.NowMs();
  for (int k = 0; k < 10; ++k) {
    h.Tick();
    EXPECT_EQ(h.host.clock.NowMs() - last, 100);
    last = h.host.clock.NowMs();
    h.Paint(expected, k, h.Centred(k));
    ASSERT_TRUE(h.scene.form1.SamePixels(expected)) << "frame " << k;
    EXPECT_TRUE(h.timers.zoomIn.enabled());
  }
  h.Tick();
  EXPECT_FALSE(h.timers.zoomIn.enabled());
  EXPECT_TRUE(h.scene.form1.SamePixels(expected));
  EXPECT_TRUE(RegionIs(h.scene.form1, {0, 0, 640, 480}, Scaled(h.picture(), 640, 480), 0, 0));
  EXPECT_EQ(h.zoom().ZoomInCount, 0);
}

// The erase half runs the zoom-out: nine ticks stack frames 8 down to 0 centred
// over the full picture, the tenth stops, and the window is cleared.
TEST(ZoomTest, ZoomOutStacksShrinkingFramesThenClears) {
  Rig h;
  ASSERT_TRUE(h.Prepare(1280, 960, 21));
  h.fx->RevealTransition(21);
  h.ZoomIn(h.timers.zoomIn);
  Surface expected = h.scene.form1;
  std::vector<Surface> after;
  Watch(h.timers.zoomOut, nullptr, [&] { after.push_back(h.scene.form1); });
  h.fx->EraseTransition(21);
  ASSERT_EQ(after.size(), 10u);
  for (int j = 0; j < 9; ++j) {
    h.Paint(expected, 8 - j, h.Centred(8 - j));
    EXPECT_TRUE(after[size_t(j)].SamePixels(expected)) << "frame " << 8 - j;
  }
  EXPECT_TRUE(after[9].SamePixels(expected));
  EXPECT_TRUE(AllBlack(h.scene.form1));
  EXPECT_FALSE(h.timers.zoomOut.enabled());
  EXPECT_TRUE(h.scene.pict.empty());
  EXPECT_FALSE(h.fx->LeaveTrails);
  EXPECT_EQ(h.zoom().ZoomOutCount, 0);
}

// An image change while the zoom-in is still running waits until it has reached
// full size, then zooms out.
TEST(ZoomTest, AnImageChangeDuringTheZoomInLetsItFinishFirst) {
  for (int16_t e : {21, 22, 23}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    h.fx->RevealTransition(e);
    Timer& in = e == 21 ? h.timers.zoomIn : h.timers.cornerZoomIn;
    Timer& out = e == 21 ? h.timers.zoomOut : h.timers.cornerZoomOut;
    for (int t = 0; t < 3; ++t) h.Tick();
    std::string log;
    Surface atFirstOut;
    Watch(in, [&] { log += 'i'; });
    Watch(out, [&] {
      if (log.find('o') == std::string::npos) atFirstOut = h.scene.form1;
      log += 'o';
    });
    h.fx->EraseTransition(e);
    EXPECT_EQ(log, std::string(8, 'i') + std::string(e == 21 ? 10 : 11, 'o')) << e;
    // Full size: frame 9 at the centre.
    const Point c = h.Centred(9);
    EXPECT_TRUE(RegionIs(atFirstOut, {c.x, c.y, h.FrameRect(9).w, h.FrameRect(9).h}, h.Frame(9),
                         0, 0))
        << e;
    EXPECT_TRUE(AllBlack(h.scene.form1)) << e;
    EXPECT_FALSE(in.enabled() || out.enabled()) << e;
  }
}

// The image change may start inside a zoom-in tick's yield (the slideshow timer
// falls due there). That tick cannot end before the change returns, so the change
// completes the zoom-in at once instead of waiting for it, and the next zoom starts
// afresh.
TEST(ZoomTest, AnImageChangeInsideAZoomInTickDoesNotWaitForIt) {
  for (int16_t e : {21, 22, 23}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, e));
    h.fx->RevealTransition(e);
    Timer& in = e == 21 ? h.timers.zoomIn : h.timers.cornerZoomIn;
    Timer& out = e == 21 ? h.timers.zoomOut : h.timers.cornerZoomOut;
    bool changed = false;
    Surface atFirstOut;
    Watch(out, [&] {
      if (atFirstOut.empty()) atFirstOut = h.scene.form1;
    });
    int yields = 0;
    h.host.pump.onYield = [&] {
      // A wait that spins on yields never lets the virtual clock move.
      if (++yields > 100000) throw std::runtime_error("the erase half spins");
      const int16_t count = e == 21 ? h.zoom().ZoomInCount : h.zoom().CornerInCount;
      if (in.running() && count == 4 && !changed) {
        changed = true;
        h.fx->EraseTransition(e);
      }
    };
    for (int t = 0; t < 4; ++t) h.Tick();
    h.host.pump.onYield = nullptr;
    ASSERT_TRUE(changed) << e;
    const Point c = h.Centred(9);
    EXPECT_TRUE(RegionIs(atFirstOut, {c.x, c.y, h.FrameRect(9).w, h.FrameRect(9).h}, h.Frame(9),
                         0, 0))
        << e;
    EXPECT_TRUE(AllBlack(h.scene.form1)) << e;
    EXPECT_FALSE(in.enabled() || out.enabled()) << e;

    h.fx->RevealTransition(e);
    h.Tick();
    EXPECT_EQ(e == 21 ? h.zoom().ZoomInCount : h.zoom().CornerInCount, 1) << e;
  }
}

// The erase half's waits end as soon as an exit is asked, in either phase.
TEST(ZoomTest, AnExitEndsTheWaitsOfTheEraseHalf) {
  struct Case {
    int16_t effect;
    int64_t afterMs;
  } cases[] = {{21, 250}, {21, 1650}, {22, 350}, {23, 1750}};
  for (const auto& c : cases) {
    Rig h;
    ASSERT_TRUE(h.Prepare(1280, 960, c.effect));
    h.fx->RevealTransition(c.effect);
    const int64_t start = h.host.clock.NowMs();
    h.host.pump.At(start + c.afterMs, [&] { h.exitRequested = true; });
    h.fx->EraseTransition(c.effect);
    EXPECT_TRUE(h.exitRequested);
    EXPECT_LE(h.host.clock.NowMs() - start, c.afterMs + 100) << c.effect << " " << c.afterMs;
    // It returned without clearing what was on screen.
    EXPECT_FALSE(AllBlack(h.scene.form1)) << c.effect << " " << c.afterMs;
  }
}

TEST(ZoomTest, ZoomTicksStopOnAnExit) {
  Rig h;
  ASSERT_TRUE(h.Prepare(1280, 960, 21));
  h.fx->RevealTransition(21);
  h.Tick();
  h.exitRequested = true;
  h.Tick();
  EXPECT_FALSE(h.timers.zoomIn.enabled());
}

// 640 x 480 with frame 9 of 384 x 288: the copies meet at (128, 96), and the first
// top-left copy lies a tenth of the way there, at (13, 10).
TEST(ZoomTest, CornerCopiesMoveFromTheCornersToTheCentre) {
  Rig h;
  ASSERT_TRUE(h.Prepare(800, 600, 22));
  ASSERT_EQ(h.FrameRect(9).w, 384);
  ASSERT_EQ(h.FrameRect(9).h, 288);
  h.fx->RevealTransition(22);
  h.Tick();
  const auto& pos = h.zoom().CornerPos;
  const int32_t w0 = h.FrameRect(0).w, h0 = h.FrameRect(0).h;
  EXPECT_EQ(pos[0], (Point{13, 10}));
  EXPECT_EQ(pos[1], (Point{640 - 13 - w0, 10}));
  EXPECT_EQ(pos[2], (Point{13, 480 - 10 - h0}));
  EXPECT_EQ(pos[3], (Point{640 - 13 - w0, 480 - 10 - h0}));
  const uint32_t corner = h.Frame(0).Pixel(0, 0);
  EXPECT_EQ(h.scene.form1.Pixel(13, 10), corner);
  EXPECT_EQ(h.scene.form1.Pixel(12, 10), kBlack);
  EXPECT_EQ(h.scene.form1.Pixel(13, 9), kBlack);
  for (int t = 2; t <= 10; ++t) h.Tick();
  for (const Point& p : pos) EXPECT_EQ(p, (Point{128, 96}));
  EXPECT_TRUE(h.timers.cornerZoomIn.enabled());
  h.Tick();
  EXPECT_FALSE(h.timers.cornerZoomIn.enabled());
  EXPECT_TRUE(RegionIs(h.scene.form1, {128, 96, 384, 288}, h.Frame(9), 0, 0));
}

// Corner Zoom 1 erases the previous copies at every tick on the way in: after each
// tick the window holds the four current copies and nothing else.
TEST(ZoomTest, CornerZoomOneShowsOnlyTheCurrentCopies) {
  Rig h;
  ASSERT_TRUE(h.Prepare(800, 600, 22));
  h.fx->RevealTransition(22);
  Surface expected(640, 480);
  for (int k = 0; k < 10; ++k) {
    h.Tick();
    expected.Clear();
    for (const Point& p : h.zoom().CornerPos) h.Paint(expected, k, p);
    ASSERT_TRUE(h.scene.form1.SamePixels(expected)) << "frame " << k;
  }
  h.Tick();
  EXPECT_TRUE(h.scene.form1.SamePixels(expected));
}

TEST(ZoomTest, CornerZoomTwoKeepsItsTrailOnTheWayIn) {
  Rig h;
  ASSERT_TRUE(h.Prepare(800, 600, 23));
  h.fx->RevealTransition(23);
  EXPECT_TRUE(h.fx->LeaveTrails);
  Surface before = h.scene.form1;
  for (int t = 0; t < 11; ++t) {
    h.Tick();
    for (size_t i = 0; i < before.pixels().size(); ++i)
      ASSERT_FALSE(before.pixels()[i] != kBlack && h.scene.form1.pixels()[i] == kBlack) << t;
    before = h.scene.form1;
  }
  // The first copies still show where later ones do not cover them.
  EXPECT_EQ(h.scene.form1.Pixel(13, 10), h.Frame(0).Pixel(0, 0));
}

// Both corner zooms erase on the way out: the centre first, then at every tick the
// previous copies with boxes one frame larger, trail or not.
TEST(ZoomTest, CornerZoomsEraseOnTheWayOut) {
  for (int16_t e : {22, 23}) {
    Rig h;
    ASSERT_TRUE(h.Prepare(800, 600, e));
    h.fx->RevealTransition(e);
    h.ZoomIn(h.timers.cornerZoomIn);
    auto& z = h.zoom();
    std::array<Point, 4> prevPos{};
    int16_t prevFrame = 0, prevCount = 0;
    int checked = 0;
    Watch(
        h.timers.cornerZoomOut,
        [&] {
          prevPos = z.CornerPos;
          prevFrame = z.CornerOutFrame;
          prevCount = z.CornerOutCount;
        },
        [&] {
          const Surface& w = h.scene.form1;
          if (prevCount == 0) {
            EXPECT_TRUE(RegionIs(w, {128, 96, 384, 288}, Surface(384, 288), 0, 0)) << e;
            return;
          }
          const bool drew = z.CornerOutCount != 0;
          const int16_t k = int16_t(z.CornerOutFrame - 1);
          for (const Point& p : prevPos) {
            const Rect box{p.x, p.y, h.FrameRect(prevFrame).w, h.FrameRect(prevFrame).h};
            for (int32_t y = std::max(0, box.y); y < std::min(480, box.Bottom()); ++y)
              for (int32_t x = std::max(0, box.x); x < std::min(640, box.Right()); ++x) {
                bool covered = false;
                for (const Point& q : z.CornerPos)
                  covered |= drew && Inside({q.x, q.y, h.FrameRect(k).w, h.FrameRect(k).h}, x, y);
                if (!covered) {
                  ASSERT_EQ(w.Pixel(x, y), kBlack) << e << " at " << x << "," << y;
                }
              }
          }
          ++checked;
        });
    h.fx->EraseTransition(e);
    EXPECT_EQ(checked, 10) << e;
    EXPECT_TRUE(AllBlack(h.scene.form1)) << e;
    EXPECT_FALSE(h.timers.cornerZoomOut.enabled()) << e;
    EXPECT_FALSE(h.fx->LeaveTrails) << e;
    EXPECT_EQ(z.CornerOutCount, 0) << e;
  }
}

// With one enabled effect and one image the zoom frames are prepared once per run: the
// picture they are scaled from stays, and the picture loaded again goes at once.
TEST(ZoomTest, FramesAreBuiltOncePerRunForOneImageAndOneEffect) {
  struct Case {
    int16_t enabled, images;
    size_t secondPreviews;
  } cases[] = {{1, 1, 0}, {1, 2, 1}, {2, 1, 1}};
  for (const auto& c : cases) {
    Rig h;
    h.settings.EnabledEffectCount = c.enabled;
    h.imageCount = c.images;
    h.SetPicture(800, 600);
    const auto& resizes = h.host.imaging.resizes;
    const auto& drawn = h.host.imaging.drawnResized;
    const size_t r0 = resizes.size(), d0 = drawn.size();
    h.fx->PrepareImageForEffect(22);
    // Only frame 1, for the preview; nothing resized in place.
    EXPECT_EQ(resizes.size() - r0, 0u);
    ASSERT_EQ(drawn.size() - d0, 1u);
    EXPECT_EQ(drawn[d0], (Size{h.FrameRect(1).w, h.FrameRect(1).h}));
    h.fx->RevealTransition(22);
    h.ZoomIn(h.timers.cornerZoomIn);
    const Surface firstRun = h.scene.form1;
    h.fx->EraseTransition(22);
    // The sequencer loads the image again before every change.
    ASSERT_TRUE(h.limage->Load(h.PicturePath()));
    const size_t d1 = drawn.size();
    h.fx->PrepareImageForEffect(22);
    EXPECT_EQ(drawn.size() - d1, c.secondPreviews) << c.enabled << " " << c.images;
    EXPECT_EQ(h.limage->HasImage(), false) << c.enabled << " " << c.images;
    EXPECT_EQ(h.fx->ZoomFramesReady, 1);
    h.fx->RevealTransition(22);
    h.ZoomIn(h.timers.cornerZoomIn);
    EXPECT_TRUE(h.scene.form1.SamePixels(firstRun)) << c.enabled << " " << c.images;
  }
}

// The folder may shrink to one image between an erase half that let the picture go and
// the next preparation: the frames are then prepared from the picture loaded, not drawn
// from nothing.
TEST(ZoomTest, AFolderShrinkingToOneImageBetweenChangesPreparesTheFramesAgain) {
  Rig h;
  h.settings.EnabledEffectCount = 1;
  h.imageCount = 2;
  ASSERT_TRUE(h.Prepare(1280, 960, 21));
  h.fx->RevealTransition(21);
  h.ZoomIn(h.timers.zoomIn);
  h.host.imaging.Add(h.PicturePath(9), 1280, 960, 9);
  const Surface second = h.host.imaging.files[h.PicturePath(9)].pixels;
  ASSERT_TRUE(h.limage->Load(h.PicturePath(9)));
  h.fx->EraseTransition(21);
  h.imageCount = 1;
  h.fx->PrepareImageForEffect(21);
  h.fx->RevealTransition(21);
  h.ZoomIn(h.timers.zoomIn);
  EXPECT_FALSE(h.exitRequested);
  EXPECT_TRUE(h.host.messages.shown.empty());
  const Rect f9 = h.FrameRect(9);
  const Point c = h.Centred(9);
  EXPECT_TRUE(RegionIs(h.scene.form1, {c.x, c.y, f9.w, f9.h}, Scaled(second, f9.w, f9.h), 0, 0));
}

}  // namespace
}  // namespace bf::test

// Flying Images and Flying Images 2: small copies of the picture appear near the
// centre and fly outwards, growing, on their timer. All scaling happens once per image:
// PrepareFlyingFrames builds a strip of 21 frames in the next picture (the zoom effects
// build theirs with the same builder), and a tick only copies frames and erases
// boxes. A copy in stage s is drawn with frame s at an offset from the centre that
// grows every stage, so every copy lives 21 ticks.
#include <algorithm>
#include <cmath>

#include "effects/continuous_effects.h"

namespace bf {

FlyingEffect::FlyingEffect(Effects& fx) : fx_(fx) {}

bool FlyingEffect::PrepareFlyingFrames() {
  Scene& s = fx_.c.scene;
  const FrameStrip& st = fx_.strip;
  for (size_t i = 0; i <= 20; ++i) StageCount[i] = 0;

  static constexpr int16_t kOrder[21] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                         9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
  const double SWw = s.WidthTw(), SHw = s.HeightTw();
  auto box = [&](int16_t i) {
    const double d = 44 - 2 * i;
    return Size{RoundHalfEven(SWw / d), RoundHalfEven(SHw / d)};
  };
  // The largest frame, centred, is uncovered from left to right while the frames
  // are built.
  auto corner = [&] {
    return Point{RoundHalfEven(s.screen.widthPx / 2.0 - st.FrameWidth[20] / 2.0),
                 RoundHalfEven(s.screen.heightPx / 2.0 - st.FrameHeight[20] / 2.0)};
  };
  auto preview = [&](int16_t i) {
    const Point lt = corner();
    const double piece = st.FrameWidth[20] / 21.0;
    const int32_t sx = RoundHalfEven(piece * (20 - i));
    const int32_t pw = std::min(RoundHalfEven(piece + (i == 0 ? 0 : 1)), st.FrameWidth[20] - sx);
    s.form1.Blit(lt.x + sx, lt.y, s.nextPicture, st.FrameOffset[20] + sx, st.FrameTop[20], pw,
                 st.FrameHeight[20]);
  };
  if (!BuildFrameStrip(fx_, kOrder, box, preview, "Can not Resize Image for Flying Images Effect."))
    return false;

  const Point lt = corner();
  const double tx = s.screen.twipsPerPixelX, ty = s.screen.twipsPerPixelY;
  EraseBoxTw(s, lt.x * tx, lt.y * ty, st.FrameWidth[20] * tx, st.FrameHeight[20] * ty);
  return true;
}

void FlyingEffect::StartFlying() {
  fx_.c.scene.shownPicture.visible = false;
  fx_.StopAnimations = false;
  fx_.c.flyingTick.SetEnabled(true);
}

bool FlyingEffect::Halted(uint32_t stops) const {
  return fx_.c.ExitRequested || fx_.StopAnimations || stops != stops_;
}

void FlyingEffect::FlyingTick() {
  EffectContext& c = fx_.c;
  Scene& sc = c.scene;
  const FrameStrip& st = fx_.strip;
  const uint32_t stops = stops_;
  // After a stop and a new start the timer belongs to the new flight: leave it be.
  auto halt = [&] {
    if (stops == stops_) c.flyingTick.SetEnabled(false);
  };
  if (Halted(stops)) return halt();

  const double SWt = sc.WidthTw(), SHt = sc.HeightTw();
  const double tx = sc.screen.twipsPerPixelX, ty = sc.screen.twipsPerPixelY;
  const double growth = 1 + c.GrowthPercent / 100.0;

  // Oldest first, every copy one stage further out.
  for (size_t s = 21; s >= 1; --s) {
    if (StageCount[s - 1] == 1) {
      if (!fx_.LeaveTrails) {
        const int32_t x = RoundHalfEven(SWt / 2 + FlyerX[s - 1]);
        const int32_t y = RoundHalfEven(SHt / 2 - FlyerY[s - 1]);
        EraseBoxTw(sc, x, y - 16, st.FrameWidth[s - 1] * tx, (st.FrameHeight[s - 1] + 16) * ty);
      }
      if (s != 21) {
        FlyerX[s] = RoundHalfEven(FlyerX[s - 1] * (growth + double(s) / c.DepthDivisor));
        FlyerY[s] = RoundHalfEven(double(FlyerY[s - 1]) / FlyerX[s - 1] * FlyerX[s]);
      }
      fx_.Yield();
      if (Halted(stops)) return halt();
    }
    StageCount[s] = StageCount[s - 1];
  }

  RandomGenerator& rng = c.rng;
  if (rng.RandomInt(0, 1) == 1) {
    // At least one twip off centre, so the direction ratio above is defined.
    FlyerX[0] = rng.RandomInt(1, int16_t(RoundHalfEven(0.35 * (SWt / 2))));
    FlyerY[0] = rng.RandomInt(1, int16_t(RoundHalfEven(0.35 * (SHt / 2))));
    if (rng.RandomInt(0, 1) == 1) FlyerX[0] = -FlyerX[0];
    if (rng.RandomInt(0, 1) == 1) FlyerY[0] = -FlyerY[0];
    StageCount[0] = 1;
  } else {
    StageCount[0] = 0;
  }

  // Newest first, so the larger, nearer copies cover the smaller ones.
  const int32_t swp = sc.screen.widthPx, shp = sc.screen.heightPx;
  for (size_t s = 0; s <= 20; ++s) {
    if (StageCount[s] != 1) continue;
    fx_.Yield();
    if (Halted(stops)) return halt();
    const int32_t px = RoundHalfEven((SWt / 2 + FlyerX[s]) / tx);
    const int32_t py = RoundHalfEven((SHt / 2 - FlyerY[s]) / ty);
    if (px >= -st.FrameWidth[s] && py >= -st.FrameHeight[s] && px < swp && py < shp)
      DrawFrame(fx_, int16_t(s), px, py);
  }
}

void FlyingEffect::StopFlying() {
  fx_.StopAnimations = true;
  ++stops_;
  fx_.c.flyingTick.SetEnabled(false);
  fx_.c.scene.pict.Reset(0, 0);
  fx_.ClearWindow();
}

}  // namespace bf

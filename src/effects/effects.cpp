#include "effects/effects.h"

#include <algorithm>
#include <cmath>

#include "effects/continuous_effects.h"
#include "effects/pacing.h"
#include "effects/step_effects.h"

namespace bf {

Effects::Effects(EffectContext ctx)
    : c(std::move(ctx)),
      float_(std::make_unique<FloatEffect>(*this)),
      flying_(std::make_unique<FlyingEffect>(*this)),
      zoom_(std::make_unique<ZoomEffect>(*this)) {
  c.Timer4.handler = [this] { float_->FloatTick(); };
  c.Timer5.handler = [this] { flying_->FlyingTick(); };
  c.Timer7.handler = [this] { zoom_->CornerZoomInTick(); };
  c.Timer8.handler = [this] { zoom_->CornerZoomOutTick(); };
  c.Timer9.handler = [this] { zoom_->ZoomInTick(); };
  c.Timer10.handler = [this] { zoom_->ZoomOutTick(); };
}

Effects::~Effects() = default;

void Effects::BeginPacing() { paceTarget_ = double(c.clock.NowMicros()); }

void Effects::Charge(double micros) {
  const double now = double(c.clock.NowMicros());
  // Slow drawing must not be followed by a burst that makes up for it.
  if (paceTarget_ < now - pacing::kMaxBacklogMicros) paceTarget_ = now;
  paceTarget_ += micros;
}

void Effects::SleepDebt(int64_t minMicros) {
  const int64_t debt = int64_t(paceTarget_) - c.clock.NowMicros();
  if (debt >= minMicros && debt > 0) c.pump.SleepPresenting(int64_t(paceTarget_));
}

void Effects::EffectDelay(int16_t n) {
  // The product n x DelayFactor is a 16-bit value.
  const int16_t outer = int16_t(int32_t(n) * c.settings.DelayFactor);
  const double units = double(outer) * c.settings.DelayFactor * 5.0;
  const double micros = pacing::PauseMicros(units);
  if (micros > 0) Charge(micros);
  SleepDebt(pacing::kMinSleepMicros);
}

void Effects::Yield() {
  SleepDebt(1);
  c.pump.Yield();
}

void Effects::ClearWindow() { c.scene.form1.Clear(kBlack); }

void Effects::ShowWhole() {
  Surface& p2 = c.scene.picture2.surface;
  c.scene.SetPicture2SizePx(c.scene.picture1.width(), c.scene.picture1.height());
  p2.Blit(0, 0, c.scene.picture1, 0, 0, p2.width(), p2.height());
  c.scene.picture2.visible = true;
}

void Effects::ClearWhole() { c.scene.picture2.surface.Clear(kBlack); }

void Effects::Copy(const Surface& src, int32_t x, int32_t y, int32_t w, int32_t h) {
  CopyAt(x, y, src, x, y, w, h);
}

void Effects::CopyAt(int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
  Surface& p2 = c.scene.picture2.surface;
  if (onCopy) onCopy(Rect{dx, dy, w, h});
  p2.Blit(dx, dy, src, sx, sy, w, h);
  ++copies;
  // What the copy draws: its rectangle clipped by the source (moved to the
  // destination) and by Picture2, as Blit clips it.
  const int64_t l = std::max<int64_t>({0, -int64_t(sx), -int64_t(dx)});
  const int64_t t = std::max<int64_t>({0, -int64_t(sy), -int64_t(dy)});
  const int64_t r = std::min<int64_t>({w, int64_t(src.width()) - sx, int64_t(p2.width()) - dx});
  const int64_t b = std::min<int64_t>({h, int64_t(src.height()) - sy, int64_t(p2.height()) - dy});
  Charge(pacing::CopyMicros(r > l && b > t ? (r - l) * (b - t) : 0));
  SleepDebt(pacing::kMaxCopyDebtMicros);
}

void Effects::RevealTransition(int16_t n) {
  // From here: clearing the window and Picture2 counts against the first pause.
  BeginPacing();
  ClearWindow();
  c.scene.picture2.surface.Clear(kBlack);
  const Surface& src = c.scene.picture1;
  const int16_t df = c.settings.DelayFactor;
  switch (n) {
    case 1: ShowWhole(); break;
    case 2: CurtainColumnsIn(*this, src, 7, 300); break;
    case 3: RandomBlocks(*this, src, true, 10, 3); break;
    case 4: BlindsColumns(*this, src, true, 25, 10); break;
    case 5: BlindsRows(*this, src, true, 25, 10); break;
    case 6: SlideIn(*this, src, 80, 200); break;
    case 7: RandomBlocks(*this, src, true, 5, 1); break;
    case 8: CurtainRowsIn(*this, src, 7, 300); break;
    case 9:
      FloaterCount = 1;
      floating().StartFloat();
      break;
    case 10: DiamondRings(*this, src, true, 6, 6, int16_t(10 * df)); break;
    case 11: CombRows(*this, src, true, 4, 8, int16_t(15 * df)); break;
    case 12: CombColumns(*this, src, true, 8, 4, int16_t(15 * df)); break;
    case 13: flying().StartFlying(); break;
    case 14:
      LeaveTrails = true;
      flying().StartFlying();
      break;
    case 15:
      FloaterCount = 3;
      floating().StartFloat();
      break;
    case 16:
      LeaveTrails = true;
      FloaterCount = 3;
      floating().StartFloat();
      break;
    case 17: SpiralIn(*this, src, 8, int16_t(RoundHalfEven(df / 2.0))); break;
    case 18:
    case 19:
    case 20: DiagonalSweep(*this, src, true, n); break;
    case 21: zoom().StartZoom(); break;
    case 22:
      LeaveTrails = false;
      zoom().StartCornerZoom();
      break;
    case 23:
      LeaveTrails = true;
      zoom().StartCornerZoom();
      break;
    case 24: CircleOut(*this, int16_t(20 * df), 1); break;
    case 25: Raindrops(*this, int16_t(20 * df), 1); break;
    default: break;
  }
}

void Effects::EraseTransition(int16_t n) {
  BeginPacing();
  const Surface& src = c.scene.picture3;
  const int16_t df = c.settings.DelayFactor;
  switch (n) {
    case 1: ClearWhole(); break;
    case 2: CurtainColumnsOut(*this, src, 7, 300); break;
    case 3: RandomBlocks(*this, src, false, 10, 3); break;
    case 4: BlindsColumns(*this, src, false, 25, 10); break;
    case 5: BlindsRows(*this, src, false, 25, 10); break;
    case 6: WipeColumns(*this, src, 5, 200); break;
    case 7: RandomBlocks(*this, src, false, 5, 1); break;
    case 8: CurtainRowsOut(*this, src, 7, 300); break;
    case 9:
    case 15: floating().StopFloat(); break;
    case 16:
      floating().StopFloat();
      LeaveTrails = false;
      FloaterCount = 1;
      break;
    case 10: DiamondRings(*this, src, false, 6, 6, int16_t(10 * df)); break;
    case 11: CombRows(*this, src, false, 4, 8, int16_t(15 * df)); break;
    case 12: CombColumns(*this, src, false, 8, 4, int16_t(15 * df)); break;
    case 13: flying().StopFlying(); break;
    case 14:
      flying().StopFlying();
      LeaveTrails = false;
      break;
    case 17: SpiralOut(*this, src, 8, int16_t(RoundHalfEven(df / 2.0))); break;
    case 18:
    case 19:
    case 20: DiagonalSweep(*this, src, false, n); break;
    case 21:
      zoom().FinishZoom();
      LeaveTrails = false;
      break;
    case 22:
    case 23:
      zoom().FinishCornerZoom();
      LeaveTrails = false;
      break;
    case 24: CircleOut(*this, int16_t(20 * df), 2); break;
    case 25: Raindrops(*this, int16_t(20 * df), 2); break;
    default: break;
  }
}

void Effects::PrepareImageForEffect(int16_t n) {
  if (n == 13 || n == 14) {
    flying().PrepareFlyingFrames();
    return;
  }
  if (n == 21 || n == 22 || n == 23) {
    if (c.settings.EnabledEffectCount == 1 && c.ImageCount == 1 && ZoomFramesReady == 1) return;
    ZoomFramesReady = 1;
    zoom().PrepareZoomFrames(n);
    return;
  }
  c.scene.picture1.Reset(0, 0);
  c.LImage.HandOver(c.scene.picture1);
}

}  // namespace bf

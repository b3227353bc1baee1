#include "effects/effects.h"

#include <algorithm>
#include <cmath>

#include "effects/continuous_effects.h"
#include "effects/effect_table.h"
#include "effects/pacing.h"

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

void Effects::SetShared(const EffectHalf& half) {
  if (half.trails != Trails::Keep) LeaveTrails = half.trails == Trails::Leave;
  if (half.floaters != 0) FloaterCount = half.floaters;
}

void Effects::RevealTransition(int16_t n) {
  // From here: clearing the window and Picture2 counts against the first pause.
  BeginPacing();
  ClearWindow();
  c.scene.picture2.surface.Clear(kBlack);
  const EffectHalf& half = EffectInfo(n).reveal;
  // Set before the start: the first tick reads it.
  SetShared(half);
  if (half.run) half.run(*this, c.scene.picture1, true, half);
}

void Effects::EraseTransition(int16_t n) {
  BeginPacing();
  const EffectHalf& half = EffectInfo(n).erase;
  if (half.run) half.run(*this, c.scene.picture3, false, half);
  // Reset once ended: a zoom's last frames still read it.
  SetShared(half);
}

void Effects::PrepareImageForEffect(int16_t n) {
  const Family family = EffectInfo(n).family;
  if (family == Family::Flying) {
    flying().PrepareFlyingFrames();
    return;
  }
  if (family == Family::Zoom || family == Family::CornerZoom) {
    // The same single image under the same single effect: the frames still hold.
    if (c.settings.EnabledEffectCount == 1 && c.ImageCount == 1 && ZoomFramesReady == 1) return;
    ZoomFramesReady = 1;
    zoom().PrepareZoomFrames(family);
    return;
  }
  c.scene.picture1.Reset(0, 0);
  c.LImage.HandOver(c.scene.picture1);
}

}  // namespace bf

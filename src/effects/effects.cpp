#include "effects/effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/continuous_effects.h"
#include "effects/effect_table.h"
#include "effects/pacing.h"

namespace bf {

Effects::Effects(EffectContext ctx)
    : c(std::move(ctx)),
      float_(std::make_unique<FloatEffect>(*this)),
      flying_(std::make_unique<FlyingEffect>(*this)),
      zoom_(std::make_unique<ZoomEffect>(*this)) {
  c.floatTick.handler = [this] { float_->FloatTick(); };
  c.flyingTick.handler = [this] { flying_->FlyingTick(); };
  c.cornerZoomIn.handler = [this] { zoom_->CornerZoomInTick(); };
  c.cornerZoomOut.handler = [this] { zoom_->CornerZoomOutTick(); };
  c.zoomIn.handler = [this] { zoom_->ZoomInTick(); };
  c.zoomOut.handler = [this] { zoom_->ZoomOutTick(); };
}

std::array<Timer*, 2> Effects::TimersOf(Family f) {
  switch (f) {
    case Family::Float: return {&c.floatTick, nullptr};
    case Family::Flying: return {&c.flyingTick, nullptr};
    case Family::Zoom: return {&c.zoomIn, &c.zoomOut};
    case Family::CornerZoom: return {&c.cornerZoomIn, &c.cornerZoomOut};
    default: return {};
  }
}

void Effects::SetTicks(const EffectRow& row) {
  for (Timer* t : TimersOf(row.family))
    if (t) t->SetInterval(row.ticking.For(DelayFactor()));
}

void Effects::SetTickIntervals() {
  for (const EffectRow& row : EffectRows())
    if (!row.ticking.byReveal) SetTicks(row);
}

Effects::~Effects() = default;

void Effects::BeginPacing() {
  paceTarget_ = double(c.clock.NowMicros());
  judging_ = true;
  stepCopied_ = stepDrew_ = stepChanged_ = false;
  stepHeld_ = held_ = 0;
  lastStep_ = Verdict::Blank;
  copied_.clear();
  rows_.clear();
}

void Effects::EndPacing() {
  judging_ = false;
  stepCopied_ = stepDrew_ = stepChanged_ = false;
  stepHeld_ = held_ = 0;
}

double Effects::GridUnit() const {
  const ScreenInfo& s = c.scene.screen;
  return pacing::GridUnit(s.widthPx, s.heightPx, s.pixelRatio);
}

int32_t Effects::ToUnits(int32_t px) const {
  const double unit = GridUnit();
  // The tolerance keeps 2560 / (4 / 3) at 1920 rather than 1921.
  return unit == 1.0 ? px : int32_t(std::ceil(px / unit - 1e-9));
}

int32_t Effects::ToDevice(int32_t units, double unit) const {
  return unit == 1.0 ? units : int32_t(std::floor(units * unit + 0.5));
}

void Effects::Charge(double micros) {
  const double now = double(c.clock.NowMicros());
  // Slow drawing must not be followed by a burst that makes up for it.
  if (paceTarget_ < now - pacing::kMaxBacklogMicros) paceTarget_ = now;
  paceTarget_ += micros;
  pacedMicros += micros;
}

void Effects::SleepDebt(int64_t minMicros) {
  const int64_t debt = int64_t(paceTarget_) - c.clock.NowMicros();
  if (debt >= minMicros && debt > 0)
    c.pump.SleepPresenting(int64_t(paceTarget_));
  else
    c.pump.PresentDue();
}

void Effects::EffectDelay(int16_t n) {
  // The product n x DelayFactor is a 16-bit value.
  const int16_t outer = int16_t(int32_t(n) * c.settings.DelayFactor);
  const double units = double(outer) * c.settings.DelayFactor * 5.0;
  const double micros = pacing::PauseMicros(units);
  if (judging_) {
    EndStep();
    // The pause belongs to the step before it, even across a yield (the reveal of
    // the row comb yields first and then pauses).
    if (lastStep_ == Verdict::Held) held_ += micros;
    if (lastStep_ != Verdict::Shown) return;
  }
  if (micros > 0) Charge(micros);
  SleepDebt(pacing::kMinSleepMicros);
}

void Effects::EndStep() {
  if (!stepCopied_) return;
  lastStep_ = stepChanged_ ? Verdict::Shown : stepDrew_ ? Verdict::Held : Verdict::Blank;
  if (lastStep_ == Verdict::Held) held_ += stepHeld_;
  stepCopied_ = stepDrew_ = stepChanged_ = false;
  stepHeld_ = 0;
}

void Effects::Yield() {
  if (judging_) EndStep();
  SleepDebt(1);
  c.pump.Yield();
}

void Effects::ClearWindow() { c.scene.form1.Clear(kBlack); }

void Effects::ShowWhole() {
  Surface& p2 = c.scene.shownPicture.surface;
  c.scene.SetShownSizePx(c.scene.nextPicture.width(), c.scene.nextPicture.height());
  p2.Blit(0, 0, c.scene.nextPicture, 0, 0, p2.width(), p2.height());
  c.scene.shownPicture.visible = true;
}

void Effects::ClearWhole() { c.scene.shownPicture.surface.Clear(kBlack); }

void Effects::Copy(const Surface& src, int32_t x, int32_t y, int32_t w, int32_t h) {
  CopyAt(x, y, src, x, y, w, h);
}

namespace {

// Whether copying src's (sx, sy, w, h) onto dst at (dx, dy), all inside both
// surfaces, changes any pixel. Rows from the bottom up: a growing strip's new row is
// its last.
bool Changes(const Surface& dst, int32_t dx, int32_t dy, const Surface& src, int32_t sx,
             int32_t sy, int32_t w, int32_t h) {
  for (int32_t y = h - 1; y >= 0; --y)
    if (std::memcmp(dst.Row(dy + y) + dx, src.Row(sy + y) + sx, size_t(w) * 4) != 0) return true;
  return false;
}

// The first and last pixel in which two rows of n pixels differ; n when none does.
int32_t FirstDiff(const uint32_t* a, const uint32_t* b, int32_t n) {
  constexpr int32_t kChunk = 64;
  int32_t i = 0;
  while (i + kChunk <= n && std::memcmp(a + i, b + i, kChunk * 4) == 0) i += kChunk;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

int32_t LastDiff(const uint32_t* a, const uint32_t* b, int32_t n) {
  constexpr int32_t kChunk = 64;
  int32_t i = n;
  while (i - kChunk >= 0 && std::memcmp(a + i - kChunk, b + i - kChunk, kChunk * 4) == 0) i -= kChunk;
  while (i > 0 && a[i - 1] == b[i - 1]) --i;
  return i - 1;
}

// Copies src's (sx, sy, w, h), inside both surfaces, onto dst at (dx, dy) as a Blit
// would, but only over the pixels it changes: a growing shape copied whole at every
// step (blinds, discs, blocks over blocks) then changes, and shows, only its new
// edge. Where nothing changes the copy still counts as drawn.
void CopyChanged(Surface& dst, int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) {
  dst.MarkDrawn({dx, dy, w, h});
  const auto rowChanges = [&](int32_t y) {
    return std::memcmp(dst.Row(dy + y) + dx, src.Row(sy + y) + sx, size_t(w) * 4) != 0;
  };
  // The first and the last row that change, then how far the change reaches across
  // the rows between: a copy that changes everything compares two rows.
  int32_t top = 0;
  while (top < h && !rowChanges(top)) ++top;
  if (top == h) return;
  int32_t bottom = h - 1;
  while (bottom > top && !rowChanges(bottom)) --bottom;
  int32_t left = w, right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    if (left == 0 && right == w - 1) break;
    const uint32_t* d = dst.Row(dy + y) + dx;
    const uint32_t* s = src.Row(sy + y) + sx;
    if (left > 0 && std::memcmp(d, s, size_t(left) * 4) != 0) left = FirstDiff(d, s, left);
    const int32_t past = right + 1;
    if (past < w && std::memcmp(d + past, s + past, size_t(w - past) * 4) != 0)
      right = past + LastDiff(d + past, s + past, w - past);
  }
  const int32_t cw = right - left + 1, ch = bottom - top + 1;
  if (ch == 1 && cw > 64) {
    // One row (a disc's): its two ends change when it grows, not its middle.
    const uint32_t* d = dst.Row(dy + top) + dx;
    const uint32_t* s = src.Row(sy + top) + sx;
    int32_t a = left;
    while (a <= right && d[a] != s[a]) ++a;
    int32_t b = right;
    while (b >= a && d[b] != s[b]) --b;
    if (a <= b && std::memcmp(d + a, s + a, size_t(b - a + 1) * 4) == 0) {
      dst.Blit(dx + left, dy + top, src, sx + left, sy + top, a - left, 1);
      dst.Blit(dx + b + 1, dy + top, src, sx + b + 1, sy + top, right - b, 1);
      return;
    }
  }
  dst.Blit(dx + left, dy + top, src, sx + left, sy + top, cw, ch);
}

}  // namespace

void Effects::CopyAt(int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
  if (onCopy) onCopy(Rect{dx, dy, w, h});
  ++copies;
  // Grid units to device pixels, edge by edge.
  const double unit = GridUnit();
  const int32_t px = ToDevice(dx, unit), py = ToDevice(dy, unit);
  const int32_t pw = ToDevice(dx + w, unit) - px, ph = ToDevice(dy + h, unit) - py;
  const int32_t qx = ToDevice(sx, unit), qy = ToDevice(sy, unit);
  Surface& p2 = c.scene.shownPicture.surface;
  // What the copy draws: its rectangle clipped by the source (moved to the
  // destination) and by the shown picture, as Blit clips it.
  const int64_t l = std::max<int64_t>({0, -int64_t(qx), -int64_t(px)});
  const int64_t t = std::max<int64_t>({0, -int64_t(qy), -int64_t(py)});
  const int64_t r = std::min<int64_t>({pw, int64_t(src.width()) - qx, int64_t(p2.width()) - px});
  const int64_t b = std::min<int64_t>({ph, int64_t(src.height()) - qy, int64_t(p2.height()) - py});
  const bool draws = r > l && b > t;
  const double cost = pacing::CopyMicros(draws ? double((r - l) * (b - t)) / (unit * unit) : 0.0);
  if (judging_) stepCopied_ = true;
  if (judging_ && !stepChanged_) {
    stepDrew_ = stepDrew_ || draws;
    if (draws && Changes(p2, int32_t(px + l), int32_t(py + t), src, int32_t(qx + l),
                         int32_t(qy + t), int32_t(r - l), int32_t(b - t))) {
      // The first change of the step: what was held back before it is due first, half
      // a frame's worth at most (pacing.h).
      stepChanged_ = true;
      held_ += stepHeld_;
      stepHeld_ = 0;
      const double due = std::min(held_, pacing::kMaxHeldPerChangeMicros);
      Charge(due);
      held_ -= due;
      SleepDebt(pacing::kMinSleepMicros);
    } else {
      // Nothing would change: no copy to make, and no time due yet.
      stepHeld_ += cost;
      return;
    }
  }
  if (draws && &src == &p2) {
    p2.Blit(px, py, src, qx, qy, pw, ph);
  } else if (draws) {
    CopyNew(p2, {int32_t(px + l), int32_t(py + t), int32_t(r - l), int32_t(b - t)}, src, qx - px, qy - py);
  }
  Charge(cost);
  SleepDebt(pacing::kMaxCopyDebtMicros);
}

void Effects::CopyNew(Surface& p2, Rect d, const Surface& src, int32_t ox, int32_t oy) {
  // Anything else drawn on either surface since, and what was copied may no longer hold.
  // A copy from elsewhere in the source overwrites what they hold, too.
  if (&src != copiedFrom_ || p2.generation() != copiedGen_ || src.generation() != copiedSrcGen_ ||
      ox != copiedOx_ || oy != copiedOy_) {
    copied_.clear();
    rows_.clear();
  }
  copiedFrom_ = &src;
  copiedOx_ = ox;
  copiedOy_ = oy;
  Rect rest = d;
  // Rows are remembered apart (below): a disc has thousands of them.
  static const std::vector<Rect> kNone;
  for (const Rect& was : d.h == 1 ? kNone : copied_) {
    const Rect k = was.Intersect(rest);
    if (k.Empty()) continue;
    if (k == rest) {
      rest = {};
      break;
    }
    // A band across the whole of the rest, at one of its sides: the other side remains.
    if (k.x == rest.x && k.w == rest.w) {
      if (k.y == rest.y) rest = {rest.x, k.Bottom(), rest.w, rest.Bottom() - k.Bottom()};
      else if (k.Bottom() == rest.Bottom()) rest.h = k.y - rest.y;
    } else if (k.y == rest.y && k.h == rest.h) {
      if (k.x == rest.x) rest = {k.Right(), rest.y, rest.Right() - k.Right(), rest.h};
      else if (k.Right() == rest.Right()) rest.w = k.x - rest.x;
    }
  }
  p2.MarkDrawn(d);
  if (d.h == 1 && !rest.Empty()) {
    // A row (a disc's): what an earlier copy of this half left on it stays, and only
    // the ends beyond it are compared.
    if (rows_.size() != size_t(p2.height())) rows_.assign(size_t(p2.height()), {});
    Rect& known = rows_[size_t(d.y)];
    const Rect k = known.Intersect(rest);
    if (!k.Empty()) {
      CopyChanged(p2, rest.x, rest.y, src, rest.x + ox, rest.y + oy, k.x - rest.x, 1);
      CopyChanged(p2, k.Right(), rest.y, src, k.Right() + ox, rest.y + oy, rest.Right() - k.Right(), 1);
      rest = {};
    }
    known = k.Empty() ? d : known.Union(d);
  }
  if (!rest.Empty()) CopyChanged(p2, rest.x, rest.y, src, rest.x + ox, rest.y + oy, rest.w, rest.h);
  if (d.h == 1) {
    copiedGen_ = p2.generation();
    copiedSrcGen_ = src.generation();
    return;
  }
  std::erase_if(copied_, [&](const Rect& was) { return was.Intersect(d) == was; });
  // A few dozen growing shapes (the blinds) at once; older copies are forgotten.
  constexpr size_t kRemembered = 64;
  if (copied_.size() >= kRemembered) copied_.erase(copied_.begin());
  copied_.push_back(d);
  copiedGen_ = p2.generation();
  copiedSrcGen_ = src.generation();
}

void Effects::SetShared(const EffectHalf& half) {
  if (half.trails != Trails::Keep) LeaveTrails = half.trails == Trails::Leave;
  if (half.floaters != 0) FloaterCount = half.floaters;
}

void Effects::RevealTransition(int16_t n) {
  // From here: clearing the window and the shown picture counts against the first pause.
  BeginPacing();
  ClearWindow();
  c.scene.shownPicture.surface.Clear(kBlack);
  const EffectRow& row = EffectInfo(n);
  const EffectHalf& half = row.reveal;
  // Set before the start: the first tick reads it.
  SetShared(half);
  if (row.ticking.byReveal) SetTicks(row);
  if (half.run) half.run(*this, c.scene.nextPicture, true, half);
  EndPacing();
}

void Effects::EraseTransition(int16_t n) {
  BeginPacing();
  const EffectHalf& half = EffectInfo(n).erase;
  if (half.run) half.run(*this, c.scene.blankPicture, false, half);
  EndPacing();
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
  c.scene.nextPicture.Reset(0, 0);
  c.loadedImage.HandOver(c.scene.nextPicture);
  // The next picture holds the picture from here on; at 4K a second copy would cost 30 MB.
  c.loadedImage.Release();
}

}  // namespace bf

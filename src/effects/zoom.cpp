// Zoom, Corner Zoom 1 and Corner Zoom 2: ten frames of the picture, growing, each
// scaled from the picture as loaded when it is drawn. Zoom draws them centred, one per
// tick of its zoom-in timer, and at the next image change stacks them shrinking on its
// zoom-out timer; the corner zooms move four copies from the screen's corners to the
// centre and back out on a pair of their own. The erase halves wait for the zoom-in to
// end, run the zoom-out and wait for it too.
//
// Each tick yields once, and the image change itself may start inside that yield
// (the slideshow timer falls due while a zoom-in tick is suspended). That tick
// cannot end while the erase half waits above it, so the wait then draws the
// remaining zoom-in frames at once instead of waiting for a tick that never comes.
#include <algorithm>

#include "effects/continuous_effects.h"

namespace bf {

namespace {
constexpr int16_t N = 10;  // zoom frames 0 to 9, growing
}

ZoomEffect::ZoomEffect(Effects& fx) : fx_(fx) {}

bool ZoomEffect::Stopped() const { return fx_.c.ExitRequested || fx_.StopAnimations; }

bool ZoomEffect::Fail() {
  EffectContext& c = fx_.c;
  if (!c.ExitRequested) {
    c.messages.Show("Can not Resize Image for Zoom Effect", kProgramTitle, MsgButtons::Ok);
    c.ExitRequested = true;
  }
  return false;
}

bool ZoomEffect::DrawFrames(int16_t k, std::span<const Point> at) {
  const FrameStrip& st = fx_.strip;
  const Size size{st.FrameWidth[size_t(k)], st.FrameHeight[size_t(k)]};
  return fx_.c.frameScaler.DrawResized(fx_.c.scene.form1, size, at) || Fail();
}

bool ZoomEffect::PrepareZoomFrames(Family kind) {
  EffectContext& c = fx_.c;
  Scene& s = c.scene;
  FrameStrip& st = fx_.strip;
  const double f = kind == Family::CornerZoom ? 0.6 : 1.0;
  static constexpr int16_t kOrder[N] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The screen is the reference: frame 9 fits the whole screen, or 0.6 of it.
  const double SWt = s.WidthTw(), SHt = s.HeightTw();
  auto box = [&](int16_t k) {
    return Size{RoundHalfEven(SWt * f * (k + 1) / N), RoundHalfEven(SHt * f * (k + 1) / N)};
  };
  s.nextPicture.Reset(0, 0);
  s.pict.Reset(0, 0);
  FitFrames(fx_, kOrder, box);
  // Each frame is scaled from the picture as loaded when it is drawn (at 4K ten of them
  // held at once came to 4.5 screens). The frame scaler keeps the picture until the
  // zoom-out of the next image change has drawn from it; the loader's instance lets it
  // go, and so do the file's bytes, which no frame needs.
  c.frameScaler.CopyFrom(c.loadedImage);
  c.loadedImage.Release();
  c.frameScaler.DropFileBytes({st.FrameWidth[N - 1], st.FrameHeight[N - 1]});

  // Frame 1 is uncovered piece by piece at the centre, a yield before each piece; the
  // effect's start clears it.
  Surface one(st.FrameWidth[1], st.FrameHeight[1]);
  const Point origin{0, 0};
  if (!c.frameScaler.DrawResized(one, {one.width(), one.height()}, {&origin, 1})) return Fail();
  const int32_t L = RoundHalfEven(s.screen.widthPx / 2.0 - st.FrameWidth[1] / 2.0);
  const int32_t T = RoundHalfEven(s.screen.heightPx / 2.0 - st.FrameHeight[1] / 2.0);
  const double piece = st.FrameWidth[1] / double(N - 1);
  static constexpr int16_t kPieces[N] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  for (int16_t k : kPieces) {
    fx_.Yield();
    if (c.ExitRequested) return false;
    if (k < 1) continue;
    const int32_t sx = RoundHalfEven(piece * (k - 1));
    const int32_t pw = std::min(RoundHalfEven(piece + 1), st.FrameWidth[1] - sx);
    s.form1.Blit(L + sx, T, one, sx, 0, pw, st.FrameHeight[1]);
  }
  return true;
}

void ZoomEffect::Start(Timer& in) {
  fx_.c.scene.shownPicture.visible = false;
  fx_.StopAnimations = false;
  fx_.ClearWindow();
  fx_.ClearOnFirstTick = true;
  in.SetEnabled(true);
}

void ZoomEffect::StartZoom() { Start(fx_.c.zoomIn); }

void ZoomEffect::StartCornerZoom() { Start(fx_.c.cornerZoomIn); }

bool ZoomEffect::ZoomInStep() {
  if (fx_.ClearOnFirstTick) {
    fx_.ClearOnFirstTick = false;
    fx_.ClearWindow();
  }
  if (++ZoomInCount > N) {
    ZoomInCount = 0;
    return false;
  }
  const Scene& s = fx_.c.scene;
  const size_t k = size_t(ZoomInCount - 1);
  const int32_t cx = RoundHalfEven(s.WidthTw() / 2.0 / s.screen.twipsPerPixelX);
  const int32_t cy = RoundHalfEven(s.HeightTw() / 2.0 / s.screen.twipsPerPixelY);
  const Point at{RoundHalfEven(cx - fx_.strip.FrameWidth[k] / 2.0),
                 RoundHalfEven(cy - fx_.strip.FrameHeight[k] / 2.0)};
  return DrawFrames(int16_t(k), {&at, 1});
}

void ZoomEffect::InTick(Timer& t, Step step) {
  if (Stopped() || !(this->*step)()) return t.SetEnabled(false);
  fx_.Yield();
  if (Stopped()) t.SetEnabled(false);
}

void ZoomEffect::ZoomInTick() { InTick(fx_.c.zoomIn, &ZoomEffect::ZoomInStep); }

void ZoomEffect::ZoomOutTick() {
  Timer& t = fx_.c.zoomOut;
  if (Stopped()) return t.SetEnabled(false);
  ++ZoomOutCount;
  const int16_t k = int16_t(N - ZoomOutCount);
  if (ZoomOutCount >= N) {
    ZoomOutCount = 0;
    return t.SetEnabled(false);
  }
  fx_.Yield();
  if (Stopped()) return t.SetEnabled(false);
  const Scene& s = fx_.c.scene;
  const size_t f = size_t(k - 1);
  const Point at{
      RoundHalfEven(s.WidthTw() / 2.0 / s.screen.twipsPerPixelX - fx_.strip.FrameWidth[f] / 2.0),
      RoundHalfEven(s.HeightTw() / 2.0 / s.screen.twipsPerPixelY - fx_.strip.FrameHeight[f] / 2.0)};
  if (!DrawFrames(int16_t(f), {&at, 1})) t.SetEnabled(false);
}

bool ZoomEffect::DrawCorners(int16_t n, int16_t k) {
  const Scene& s = fx_.c.scene;
  const FrameStrip& st = fx_.strip;
  const double tx = s.screen.twipsPerPixelX, ty = s.screen.twipsPerPixelY;
  const double swp = s.WidthTw() / tx, shp = s.HeightTw() / ty;
  // Where the four copies meet: the top-left corner of the final, centred frame.
  const int32_t cx = RoundHalfEven(s.WidthTw() / 2.0 / tx - st.FrameWidth[N - 1] / 2.0);
  const int32_t cy = RoundHalfEven(s.HeightTw() / 2.0 / ty - st.FrameHeight[N - 1] / 2.0);
  const double q = 1.0 / (N - n + 1);
  const int32_t x1 = RoundHalfEven(cx * q), y1 = RoundHalfEven(cy * q);
  const int32_t fw = st.FrameWidth[size_t(k)], fh = st.FrameHeight[size_t(k)];
  const int32_t x2 = RoundHalfEven(swp - x1 - fw), y2 = RoundHalfEven(shp - y1 - fh);
  CornerPos = {Point{x1, y1}, Point{x2, y1}, Point{x1, y2}, Point{x2, y2}};
  return DrawFrames(k, CornerPos);
}

void ZoomEffect::EraseCorners(int16_t frame) {
  Scene& s = fx_.c.scene;
  const double tx = s.screen.twipsPerPixelX, ty = s.screen.twipsPerPixelY;
  const size_t f = size_t(frame);
  for (const Point& p : CornerPos)
    EraseBoxTw(s, p.x * tx, p.y * ty, fx_.strip.FrameWidth[f] * tx, fx_.strip.FrameHeight[f] * ty);
}

bool ZoomEffect::CornerZoomInStep() {
  if (fx_.ClearOnFirstTick) {
    fx_.ClearOnFirstTick = false;
    fx_.ClearWindow();
  }
  // The copies that met at the centre stay.
  const int16_t n = CornerInCount;
  if (!fx_.LeaveTrails && n != 0 && n != N) EraseCorners(int16_t(n - 1));
  if (++CornerInCount > N) {
    CornerInCount = 0;
    return false;
  }
  return DrawCorners(CornerInCount, int16_t(CornerInCount - 1));
}

void ZoomEffect::CornerZoomInTick() { InTick(fx_.c.cornerZoomIn, &ZoomEffect::CornerZoomInStep); }

void ZoomEffect::CornerZoomOutTick() {
  Timer& t = fx_.c.cornerZoomOut;
  if (Stopped()) return t.SetEnabled(false);
  Scene& s = fx_.c.scene;
  const FrameStrip& st = fx_.strip;
  if (CornerOutCount == 0) {
    const double tx = s.screen.twipsPerPixelX, ty = s.screen.twipsPerPixelY;
    const int32_t fw = st.FrameWidth[N - 1], fh = st.FrameHeight[N - 1];
    EraseBoxTw(s, RoundHalfEven(s.WidthTw() / 2.0 - fw / 2.0 * tx) - 1,
               RoundHalfEven(s.HeightTw() / 2.0 - fh / 2.0 * ty) - 1, (fw + 1) * tx, (fh + 1) * ty);
    CornerOutCount = 1;
    return;
  }
  // Boxes one frame larger than the copies of the previous tick, trails or not.
  EraseCorners(CornerOutFrame);
  CornerOutFrame = int16_t(N - CornerOutCount);
  if (++CornerOutCount > N) {
    CornerOutCount = 0;
    CornerOutFrame = N;
    return t.SetEnabled(false);
  }
  if (!DrawCorners(CornerOutFrame, int16_t(CornerOutFrame - 1))) return t.SetEnabled(false);
  fx_.Yield();
  if (Stopped()) t.SetEnabled(false);
}

bool ZoomEffect::WaitUntilDone(Timer& t, Step step) {
  EffectContext& c = fx_.c;
  while (t.enabled()) {
    if (t.running()) {
      // Its tick is suspended beneath this call and cannot end before we return.
      if (step)
        while ((this->*step)()) {
        }
      t.SetEnabled(false);
      break;
    }
    fx_.Yield();
    if (c.ExitRequested) return false;
    // Sleep until the next tick is due rather than spinning on yields.
    if (t.enabled() && !t.running()) c.pump.WaitForEvents();
    if (c.ExitRequested) return false;
  }
  return !c.ExitRequested;
}

void ZoomEffect::Finish(Timer& in, Step inStep, Timer& out) {
  if (in.enabled() && !WaitUntilDone(in, inStep)) return;
  if (fx_.c.ExitRequested) return;
  out.SetEnabled(true);
  if (!WaitUntilDone(out, nullptr)) return;
  fx_.c.scene.pict.Reset(0, 0);
  fx_.ClearWindow();
  // The zoom-out was the last to draw from the picture, unless the next change shows it
  // again.
  if (!fx_.ZoomFramesKept()) fx_.c.frameScaler.Release();
}

void ZoomEffect::FinishZoom() { Finish(fx_.c.zoomIn, &ZoomEffect::ZoomInStep, fx_.c.zoomOut); }

void ZoomEffect::FinishCornerZoom() {
  Finish(fx_.c.cornerZoomIn, &ZoomEffect::CornerZoomInStep, fx_.c.cornerZoomOut);
}

}  // namespace bf

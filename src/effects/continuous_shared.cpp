#include "effects/continuous_shared.h"

#include <algorithm>
#include <vector>

#include "platform/geometry.h"

namespace bf {

void EraseBoxTw(Scene& scene, double x, double y, double w, double h) {
  const int32_t x0 = scene.ToPxX(x), x1 = scene.ToPxX(x + w);
  const int32_t y0 = scene.ToPxY(y), y1 = scene.ToPxY(y + h);
  const int32_t l = std::min(x0, x1), t = std::min(y0, y1);
  scene.form1.Fill({l, t, std::max(x0, x1) - l, std::max(y0, y1) - t}, kBlack);
}

void DrawFrame(Effects& fx, int16_t i, int32_t x, int32_t y) {
  const FrameStrip& st = fx.strip;
  const size_t k = size_t(i);
  fx.c.scene.form1.StretchBlit({x, y, st.FrameWidth[k], st.FrameHeight[k]}, fx.c.scene.nextPicture,
                               {st.FrameOffset[k], st.FrameTop[k], st.FrameWidth[k], st.FrameHeight[k]});
}

void FitFrames(Effects& fx, std::span<const int16_t> order,
               const std::function<Size(int16_t)>& boxTw) {
  const EffectContext& c = fx.c;
  const Scene& s = c.scene;
  FrameStrip& st = fx.strip;
  Size img = c.loadedImage.DisplaySize();
  if (img.w <= 0 || img.h <= 0) {
    const Size px = c.loadedImage.PixelSize();
    img = {s.ToTwX(px.w), s.ToTwY(px.h)};
  }
  for (int16_t i : order) {
    const Size fitted = FitInBox(boxTw(i), img);
    const size_t k = size_t(i);
    // At least one pixel: a very long panorama must not end the show.
    st.FrameWidth[k] = int16_t(std::max(1, s.ToPxX(fitted.w)));
    st.FrameHeight[k] = int16_t(std::max(1, s.ToPxY(fitted.h)));
    st.FrameOffset[k] = st.FrameTop[k] = 0;
  }
}

bool BuildFrameStrip(Effects& fx, std::span<const int16_t> order,
                     const std::function<Size(int16_t)>& boxTw,
                     const std::function<void(int16_t)>& preview, const std::string& failText) {
  EffectContext& c = fx.c;
  Scene& s = c.scene;
  FrameStrip& st = fx.strip;
  auto fail = [&] {
    if (!c.ExitRequested) {
      c.messages.Show(failText, kProgramTitle, MsgButtons::Ok);
      c.ExitRequested = true;
    }
    return false;
  };

  s.nextPicture.Reset(0, 0);
  s.pict.Reset(0, 0);
  // All sizes first, so that the next picture is allocated once rather than grown per
  // frame.
  FitFrames(fx, order, boxTw);
  int32_t stripW = 0;
  for (int16_t i : order) stripW = std::max<int32_t>(stripW, st.FrameWidth[size_t(i)]);
  // The frames lie in shelves as wide as the widest frame (and the few pixels the
  // rounding of the others may need), the tallest first, each in the first shelf
  // with room: the zoom's ten growing frames take about 4.5 times the largest one,
  // instead of 5.5 times side by side.
  stripW += 2;
  std::vector<int16_t> byHeight(order.begin(), order.end());
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](int16_t a, int16_t b) {
    return st.FrameHeight[size_t(a)] > st.FrameHeight[size_t(b)];
  });
  struct Shelf {
    int32_t top, used;
  };
  std::vector<Shelf> shelves;
  int32_t height = 0;
  for (int16_t i : byHeight) {
    const size_t k = size_t(i);
    auto shelf = std::find_if(shelves.begin(), shelves.end(),
                              [&](const Shelf& sh) { return stripW - sh.used >= st.FrameWidth[k]; });
    if (shelf == shelves.end()) {
      shelves.push_back({height, 0});
      height += st.FrameHeight[k];
      shelf = shelves.end() - 1;
    }
    st.FrameOffset[k] = shelf->used;
    st.FrameTop[k] = shelf->top;
    shelf->used += st.FrameWidth[k];
  }
  s.nextPicture.Reset(stripW, height);

  // The smallest frame is built last, so that what is left in the loaded image below is
  // small.
  std::vector<int16_t> build(order.begin(), order.end());
  const auto area = [&](int16_t i) {
    return int64_t(st.FrameWidth[size_t(i)]) * st.FrameHeight[size_t(i)];
  };
  // Of equal ones the latest in the order, so an order that ends small stays as it is.
  int16_t smallest = build.back();
  for (int16_t i : build)
    if (area(i) < area(smallest)) smallest = i;
  std::stable_partition(build.begin(), build.end(), [&](int16_t i) { return i != smallest; });
  for (int16_t i : build) {
    const size_t k = size_t(i);
    // Every frame is scaled from the image as loaded, never from a smaller frame: a
    // copy of it is resized (the imaging shares a copy's pixels until it is resized,
    // so no second full-size bitmap is held).
    c.frameScaler.CopyFrom(c.loadedImage);
    if (!c.frameScaler.Resize(st.FrameWidth[k], st.FrameHeight[k])) return fail();
    fx.Yield();
    if (c.ExitRequested) return false;
    // Straight into its place: no scratch copy beside the strip and the frame.
    c.frameScaler.HandOverAt(s.nextPicture, {st.FrameOffset[k], st.FrameTop[k]});
    preview(i);
  }
  // The frames hold the picture from here on: the picture as loaded goes, and the loader's
  // instance keeps the last (smallest) frame rather than a full-size decode until the next
  // load replaces it.
  c.loadedImage.CopyFrom(c.frameScaler);
  return true;
}

}  // namespace bf

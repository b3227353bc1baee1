#include "effects/continuous_shared.h"

#include <algorithm>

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
  fx.c.scene.form1.StretchBlit({x, y, st.FrameWidth[k], st.FrameHeight[k]}, fx.c.scene.picture1,
                               {st.FrameOffset[k], 0, st.FrameWidth[k], st.FrameHeight[k]});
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

  s.picture1.Reset(0, 0);
  c.LImage2.CopyFrom(c.LImage);
  s.pict.Reset(0, 0);
  Size img = c.LImage.DisplaySize();
  if (img.w <= 0 || img.h <= 0) {
    const Size px = c.LImage.PixelSize();
    img = {s.ToTwX(px.w), s.ToTwY(px.h)};
  }

  // All sizes first, so that Picture1 is allocated once rather than grown per frame.
  int32_t offset = 0, height = 0;
  for (int16_t i : order) {
    const Size box = boxTw(i);
    int32_t bw = box.w, bh = box.h, iw = img.w, ih = img.h, fw = 0, fh = 0;
    FitInBox(bw, bh, iw, ih, fw, fh);
    const size_t k = size_t(i);
    // At least one pixel: a very long panorama must not end the show.
    st.FrameWidth[k] = int16_t(std::max(1, s.ToPxX(fw)));
    st.FrameHeight[k] = int16_t(std::max(1, s.ToPxY(fh)));
    st.FrameOffset[k] = offset;
    offset += st.FrameWidth[k];
    height = std::max<int32_t>(height, st.FrameHeight[k]);
  }
  s.picture1.Reset(offset, height);

  for (int16_t i : order) {
    const size_t k = size_t(i);
    // Every frame is scaled from the image as loaded, never from a smaller frame.
    if (!c.LImage.Resize(st.FrameWidth[k], st.FrameHeight[k])) return fail();
    fx.Yield();
    if (c.ExitRequested) return false;
    c.LImage.HandOver(s.pict);
    s.picture1.Blit(st.FrameOffset[k], 0, s.pict, 0, 0, st.FrameWidth[k], st.FrameHeight[k]);
    preview(i);
    c.LImage.CopyFrom(c.LImage2);
  }
  return true;
}

}  // namespace bf

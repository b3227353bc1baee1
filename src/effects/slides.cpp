// Slides: the reveal slides the whole new picture in from the left edge; the
// erase wipes black columns across from the left.
#include "effects/step_effects.h"

namespace bf {

void SlideIn(Effects& fx, const Surface& src, int16_t n, int16_t d) {
  fx.ShowPicture();
  const int32_t W = fx.W();
  // The whole picture, in grid units.
  const int32_t w = fx.ToUnits(src.width()), h = fx.ToUnits(src.height());
  if (n <= 0) {
    fx.CopyAt(0, 0, src, 0, 0, w, h);
    return;
  }
  const double step = double(W) / n;
  // The picture only moves right, over the black it has not reached yet, so no
  // step has anything to erase.
  for (int32_t k = 0; k <= n; ++k) {
    if (fx.Exit()) return;
    const double x = -W + double(k) * step;
    fx.CopyAt(RoundHalfEven(x), 0, src, 0, 0, w, h);
    fx.EffectDelay(d);
    fx.Yield();
  }
}

void WipeColumns(Effects& fx, const Surface& src, int16_t s, int16_t d) {
  fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const int32_t cols = RoundHalfEven(double(W) / s);
  for (int32_t i = 0; i <= cols; ++i) {
    if (fx.Exit()) return;
    fx.Copy(src, s * i, 0, s, H);
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

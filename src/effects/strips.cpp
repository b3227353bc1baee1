// Strips: two interleaved combs of cells. CombRows fills the even rows of cells
// from the left and the odd rows from the right, one column of cells per step;
// CombColumns fills the even columns from the top and the odd ones from the
// bottom, one row of cells per step. The mirrored cell of step 0 lies just beyond
// the far edge, so the far edge is reached at step 1.
#include "effects/step_effects.h"

namespace bf {

void CombRows(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch, int16_t d) {
  if (reveal) fx.ShowPicture2();
  const int32_t W = fx.W(), H = fx.H();
  if (cw <= 0 || ch <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const int32_t cols = RoundHalfEven(double(W) / cw), rows = RoundHalfEven(double(H) / ch);
  for (int32_t i = 0; i <= cols + 1; ++i) {
    for (int32_t j = 0; j <= rows; j += 2) {
      if (fx.Exit()) return;
      const int32_t x = cw * i, y = ch * j;
      fx.Copy(src, x, y, cw, ch);
      fx.Copy(src, W - x, y + ch, cw, ch);
    }
    // The reveal shows the new column before it pauses, the erase after.
    if (reveal) {
      fx.Yield();
      if (fx.Exit()) return;
      fx.EffectDelay(d);
    } else {
      fx.EffectDelay(d);
      fx.Yield();
    }
  }
}

void CombColumns(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch,
                 int16_t d) {
  if (reveal) fx.ShowPicture2();
  const int32_t W = fx.W(), H = fx.H();
  if (cw <= 0 || ch <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const int32_t cols = RoundHalfEven(double(W) / cw), rows = RoundHalfEven(double(H) / ch);
  for (int32_t j = 0; j <= rows + 1; ++j) {
    for (int32_t i = 0; i <= cols; i += 2) {
      if (fx.Exit()) return;
      const int32_t x = cw * i, y = ch * j;
      fx.Copy(src, x, y, cw, ch);
      fx.Copy(src, x + cw, H - y, cw, ch);
    }
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

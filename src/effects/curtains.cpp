// Curtains: two strips per step moving apart from the middle line (the picture
// opens) or towards it from both edges (black closes over it). The loop tests
// compare with the exact half of the picture size, a real number.
#include "effects/step_effects.h"

namespace bf {

void CurtainColumnsIn(Effects& fx, const Surface& src, int16_t s, int16_t d) {
  fx.ShowPicture2();
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  int32_t r = RoundHalfEven(W / 2.0), l = r;
  while (r < W + s || l >= -s) {
    if (fx.Exit()) return;
    fx.Copy(src, r, 0, s, H);
    fx.Copy(src, l, 0, s, H);
    r += s;
    l -= s;
    fx.EffectDelay(d);
    fx.Yield();
  }
}

void CurtainColumnsOut(Effects& fx, const Surface& src, int16_t s, int16_t d) {
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const double mid = W / 2.0;
  int32_t l = 0, r = W;
  while (l < mid + s || r >= mid - s) {
    if (fx.Exit()) return;
    fx.Copy(src, l, 0, s, H);
    fx.Copy(src, r, 0, s, H);
    l += s;
    r -= s;
    fx.EffectDelay(d);
    fx.Yield();
  }
}

void CurtainRowsIn(Effects& fx, const Surface& src, int16_t s, int16_t d) {
  fx.ShowPicture2();
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  int32_t dn = IntPart(H / 2.0), up = dn;
  while (dn < H || up >= -s) {
    if (fx.Exit()) return;
    fx.Copy(src, 0, dn, W, s);
    fx.Copy(src, 0, up, W, s);
    dn += s;
    up -= s;
    fx.EffectDelay(d);
    fx.Yield();
  }
}

void CurtainRowsOut(Effects& fx, const Surface& src, int16_t s, int16_t d) {
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const double mid = H / 2.0;
  // The first top strip lies just above the picture.
  int32_t t = -s, b = H;
  while (t <= mid || b > mid) {
    if (fx.Exit()) return;
    fx.Copy(src, 0, t, W, s);
    fx.Copy(src, 0, b, W, s);
    t += s;
    b -= s;
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

// Blinds: n + 2 blinds, one blind height (or width) apart, that all grow by one
// pixel row (or column) per pass from their top (or left) edge, one copy and one
// pause at a time.
//
// The blind size is rounded from the picture size, so on small pictures the
// blinds can stop growing before the last one reaches the far edge (a blind size
// of 0 even leaves everything but the first row or column). The passes then go
// on until the last blind has reached it; on every other size they end where the
// blinds meet.
#include <algorithm>

#include "effects/step_effects.h"

namespace bf {

namespace {

// The passes, for both directions: `across` is the extent the blinds divide,
// `size` the blind size; `copy(start, grow)` copies one blind.
template <typename CopyBlind>
void Grow(Effects& fx, int16_t n, int16_t d, int32_t across, int32_t size, CopyBlind copy) {
  const int32_t lastStart = size * (int32_t(n) + 1);
  const int32_t passes = std::max(size, across - lastStart - 1);
  int32_t grow = 0;
  for (int32_t i = 0; i <= passes; ++i) {
    ++grow;
    for (int32_t j = 0; j <= int32_t(n) + 1; ++j) {
      if (fx.Exit()) return;
      copy(size * j, grow);
      fx.EffectDelay(d);
      fx.Yield();
    }
  }
}

}  // namespace

void Blinds(Effects& fx, const Surface& src, Axis axis, int16_t n, int16_t d) {
  fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  if (n <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  if (axis == Axis::Rows) {
    // The blind height is rounded, the width below cut to its integer part.
    const int32_t bh = IntPart(double(H) / n + 0.5);
    Grow(fx, n, d, H, bh, [&](int32_t y, int32_t grow) { fx.Copy(src, 0, y, W, grow); });
  } else {
    const int32_t bw = IntPart(double(W) / n);
    Grow(fx, n, d, W, bw, [&](int32_t x, int32_t grow) { fx.Copy(src, x, 0, grow, H); });
  }
}

}  // namespace bf

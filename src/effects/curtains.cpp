// Curtains: two strips per step moving apart from the middle line (the picture
// opens) or towards it from both edges (black closes over it), across the columns
// or the rows. One routine serves the four sweeps; the bounds below are where they
// differ, and each is kept as its sweep has always drawn it:
// - the column curtain opens from the rounded middle and runs one strip past the
//   far edge; the row curtain opens from the integer part and stops at the edge;
// - the closing sweeps compare with the exact half of the picture size, a real
//   number; the row sweep's first top strip lies just above the picture and both
//   of its strips stop at the middle line, where the column sweep's run one strip
//   beyond it.
#include "effects/step_effects.h"

namespace bf {

namespace {

// Strip a starts at a and moves on by s per step, strip b starts at b and moves
// back; the sweep goes on while a < aEnd or b >= bEnd.
struct Sweep {
  int32_t a, b;
  double aEnd, bEnd;
};

Sweep SweepOf(Axis axis, bool opens, int32_t extent, int32_t s) {
  const bool rows = axis == Axis::Rows;
  if (opens) {
    const int32_t mid = rows ? IntPart(extent / 2.0) : RoundHalfEven(extent / 2.0);
    return {mid, mid, double(rows ? extent : extent + s), double(-s)};
  }
  const double mid = extent / 2.0;
  // For whole numbers t <= mid and b > mid are t < and b >= the next whole number.
  if (rows) return {-s, extent, IntPart(mid) + 1.0, IntPart(mid) + 1.0};
  return {0, extent, mid + s, mid - s};
}

}  // namespace

void Curtains(Effects& fx, const Surface& src, Axis axis, bool reveal, int16_t s, int16_t d) {
  if (reveal) fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  if (s <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const bool rows = axis == Axis::Rows;
  auto strip = [&](int32_t at) {
    if (rows)
      fx.Copy(src, 0, at, W, s);
    else
      fx.Copy(src, at, 0, s, H);
  };
  Sweep w = SweepOf(axis, reveal, rows ? H : W, s);
  while (w.a < w.aEnd || w.b >= w.bEnd) {
    if (fx.Exit()) return;
    strip(w.a);
    strip(w.b);
    w.a += s;
    w.b -= s;
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

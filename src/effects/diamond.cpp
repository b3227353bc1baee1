// Diamond: cells laid in rings of growing grid distance around the centre cell,
// one ring per step, each ring drawn side by side from the top clockwise.
//
// With an odd number of columns (or rows) the centre cell sits half a cell off the
// grid, so the corner cells can lie one ring beyond the larger of the two counts
// (a square picture with an odd count leaves its top-left corner uncovered). The
// rings therefore go on until the farthest corner cell is drawn.
#include <algorithm>
#include <cstdlib>

#include "effects/step_effects.h"

namespace bf {

namespace {

// Offset from the centre cell, along one axis, of the cell holding pixel p.
int32_t CellOffsetAt(int32_t p, double mid, int32_t size) {
  const int32_t guess = IntPart(double(p) / size - mid);
  for (int32_t k = guess - 1; k <= guess + 1; ++k) {
    const int32_t start = RoundHalfEven((k + mid) * size);
    if (start <= p && p < start + size) return k;
  }
  return guess;
}

}  // namespace

void DiamondRings(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch,
                  int16_t d) {
  const Surface& p2 = fx.c.scene.shownPicture.surface;
  if (!reveal) fx.c.scene.blankPicture.Reset(p2.width(), p2.height());
  const int32_t W = fx.W(), H = fx.H();
  fx.ShowPicture();
  if (cw <= 0 || ch <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const int32_t cols = RoundHalfEven(double(W) / cw), rows = RoundHalfEven(double(H) / ch);
  int32_t n = std::max(rows, cols);
  const double midX = cols / 2.0, midY = rows / 2.0;
  if (W > 0 && H > 0) {
    const int32_t far =
        std::max(std::abs(CellOffsetAt(0, midX, cw)), std::abs(CellOffsetAt(W - 1, midX, cw))) +
        std::max(std::abs(CellOffsetAt(0, midY, ch)), std::abs(CellOffsetAt(H - 1, midY, ch)));
    n = std::max(n, far);
  }
  auto cell = [&](int32_t dx, int32_t dy) {
    fx.Copy(src, RoundHalfEven((dx + midX) * cw), RoundHalfEven((dy + midY) * ch), cw, ch);
  };

  cell(0, 0);
  for (int32_t r = 1; r <= n; ++r) {
    if (fx.Exit()) return;
    // Top to right, right to bottom, bottom to left, left to top.
    struct Side {
      int32_t dx, dy, stepX, stepY;
    };
    const Side sides[] = {{0, -r, 1, 1}, {r, 0, -1, 1}, {0, r, -1, -1}, {-r, 0, 1, -1}};
    for (const Side& s : sides)
      for (int32_t k = 0; k < r; ++k) cell(s.dx + k * s.stepX, s.dy + k * s.stepY);
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

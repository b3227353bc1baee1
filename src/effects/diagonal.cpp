// Diagonal sweep: cells laid one anti-diagonal per step from the top-left corner,
// their mirror images from the bottom-right corner, or both at once (in half the
// steps). The cell height shrinks as DelayFactor grows, so a
// slower setting sweeps more, smaller cells; there is no pause, only yields.
//
// The grid is sized to have about as many columns as rows, but the rounding of
// the cell width can leave more columns than the fixed step count reaches (a
// 675 x 1080 picture at DelayFactor 5 has 338 columns and 270 rows: its far
// corner is on anti-diagonal 606, beyond the 570 steps), and a
// picture lower than half a cell, or narrower than half a column, would have no
// row or no width to draw. Rows and cell width are therefore at least 1, and the
// sweep goes on until the far corner's anti-diagonal; on every other picture it
// runs the steps as given.
#include <algorithm>

#include "effects/step_effects.h"

namespace bf {

namespace {

// The constant of the cell height K - DelayFactor / 2: above 5.5, so the height
// is still 1 pixel at DelayFactor 10. With 6.75 it never falls on a half (no
// tie to round): 6 pixels at DelayFactor 1, 4 at 5, 2 at 10.
constexpr double kCellHeightBase = 6.75;

}  // namespace

void DiagonalSweep(Effects& fx, const Surface& src, bool reveal, Corners from) {
  Scene& scene = fx.c.scene;
  fx.ShowPicture();
  const Surface& p2 = scene.shownPicture.surface;
  if (reveal)
    scene.SetShownSizePx(scene.nextPicture.width(), scene.nextPicture.height());
  else if (scene.blankPicture.width() != p2.width() || scene.blankPicture.height() != p2.height())
    scene.blankPicture.Reset(p2.width(), p2.height());
  const int32_t W = fx.W(), H = fx.H();

  const int32_t ch = std::max(1, RoundHalfEven(kCellHeightBase - fx.DelayFactor() / 2.0));
  const int32_t rows = std::max(1, RoundHalfEven(double(H) / ch));
  const int32_t cw = std::max(1, RoundHalfEven(double(W) / rows));
  // The anti-diagonal of the far corner cell.
  const int32_t last = std::max(0, (W + cw - 1) / cw - 1) + std::max(0, (H + ch - 1) / ch - 1);
  int32_t steps = (rows + 15) * 2;
  const bool fromTopLeft = from != Corners::BottomRight;
  const bool fromBottomRight = from != Corners::TopLeft;
  if (fromTopLeft && fromBottomRight) {
    steps = RoundHalfEven(steps / 2.0);
    // The two sweeps meet halfway.
    steps = std::max(steps, (last + 1) / 2);
  } else {
    steps = std::max(steps, last);
  }

  int32_t done = 0;
  for (int32_t t = 0; t <= steps; ++t) {
    for (int32_t j = 0; j <= done; ++j) {
      const int32_t x = (t - j) * cw, y = j * ch;
      if (x < W && y < H) {
        if (fromBottomRight) fx.Copy(src, W - cw - x, H - ch - y, cw, ch);
        if (fromTopLeft) fx.Copy(src, x, y, cw, ch);
      }
    }
    ++done;
    fx.Yield();
    if (fx.Exit()) return;
  }
}

}  // namespace bf

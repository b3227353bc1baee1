// Spiral: square cells laid along a rectangular spiral that runs down the left edge,
// right along the bottom, up the right edge and left along the top, then winds
// inwards. The reveal's leftward leg stops one column short of the left edge, the
// erase's runs to it, so the erase's next downward leg redraws a column.
//
// Positions are kept as cell indices; a leg that does not run leaves them where the
// previous leg put them. When the grid is about as tall as it is wide the last turn
// runs past the centre (or, for the erase, a lagging column) without drawing it, and
// a picture smaller than half a cell draws no turn at all; the cells the spiral
// missed are therefore drawn once it has wound in, so the picture always ends whole.
#include <vector>

#include "effects/step_effects.h"

namespace bf {

namespace {

void Spiral(Effects& fx, const Surface& src, int16_t cell, int16_t d, bool reveal) {
  if (reveal) fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  const int32_t c = cell;
  if (c <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  // The cells that hold part of the picture, and which of them are drawn.
  const int32_t needCols = (W + c - 1) / c, needRows = (H + c - 1) / c;
  std::vector<bool> drawn(size_t(needCols) * size_t(needRows), false);
  auto copy = [&](int32_t i, int32_t j) {
    fx.Copy(src, c * i, c * j, c, c);
    if (i >= 0 && j >= 0 && i < needCols && j < needRows) drawn[size_t(j) * needCols + i] = true;
  };

  int32_t left = 0, top = 0, col = 0, row = 0;
  int32_t right = RoundHalfEven(double(W) / c), bottom = RoundHalfEven(double(H) / c);
  while (left < right || top < bottom) {
    for (int32_t j = top; j <= bottom + 1; ++j) {
      row = j;
      copy(col, row);
      fx.EffectDelay(d);
      if (fx.Exit()) return;
      fx.Yield();
    }
    --row;
    for (int32_t i = left; i <= right + 1; ++i) {
      col = i;
      copy(col, row);
      if (fx.Exit()) return;
      fx.Yield();
    }
    --col;
    for (int32_t j = bottom; j >= top; --j) {
      row = j;
      copy(col, row);
      if (fx.Exit()) return;
      fx.Yield();
    }
    for (int32_t i = right; i >= (reveal ? left + 1 : left); --i) {
      col = i;
      copy(col, row);
      if (fx.Exit()) return;
      fx.Yield();
    }
    ++left;
    --right;
    ++top;
    --bottom;
  }

  for (int32_t j = 0; j < needRows; ++j)
    for (int32_t i = 0; i < needCols; ++i) {
      if (drawn[size_t(j) * needCols + i]) continue;
      copy(i, j);
      if (fx.Exit()) return;
      fx.Yield();
    }
}

}  // namespace

void SpiralIn(Effects& fx, const Surface& src, int16_t cell, int16_t d) {
  Spiral(fx, src, cell, d, true);
}

void SpiralOut(Effects& fx, const Surface& src, int16_t cell, int16_t d) {
  Spiral(fx, src, cell, d, false);
}

}  // namespace bf

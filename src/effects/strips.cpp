// Strips: two interleaved combs of cells. Along the rows (CombRows) the even rows
// of cells fill from the left and the odd rows from the right, one column of cells
// per step; along the columns (CombColumns) the even columns fill from the top and
// the odd ones from the bottom, one row of cells per step. The mirrored cell of
// step 0 lies just beyond the far edge, so the far edge is reached at step 1.
//
// One routine draws both in step coordinates: u runs across the steps, v along
// the comb's teeth; the column comb is the row comb with the two swapped.
#include "effects/step_effects.h"

namespace bf {

void Comb(Effects& fx, const Surface& src, Axis axis, bool reveal, int16_t cw, int16_t ch,
          int16_t d) {
  if (reveal) fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  if (cw <= 0 || ch <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  const int32_t cols = RoundHalfEven(double(W) / cw), rows = RoundHalfEven(double(H) / ch);
  const bool alongRows = axis == Axis::Rows;
  // Step size, step count and extent across the steps; the same along the teeth.
  const int32_t cu = alongRows ? cw : ch, nu = alongRows ? cols : rows, U = alongRows ? W : H;
  const int32_t cv = alongRows ? ch : cw, nv = alongRows ? rows : cols;
  auto cell = [&](int32_t u, int32_t v) {
    if (alongRows)
      fx.Copy(src, u, v, cw, ch);
    else
      fx.Copy(src, v, u, cw, ch);
  };
  // Only the row comb's reveal shows a new column before it pauses; the rest
  // pause first.
  const bool showFirst = reveal && alongRows;
  for (int32_t k = 0; k <= nu + 1; ++k) {
    for (int32_t m = 0; m <= nv; m += 2) {
      if (fx.Exit()) return;
      const int32_t u = cu * k, v = cv * m;
      cell(u, v);
      cell(U - u, v + cv);
    }
    if (showFirst) {
      fx.Yield();
      if (fx.Exit()) return;
      fx.EffectDelay(d);
    } else {
      fx.EffectDelay(d);
      fx.Yield();
    }
  }
}

}  // namespace bf

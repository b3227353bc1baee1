// Discs copied row by row, and the Circle - Out effect built on them: one disc at
// the picture's centre grows in 42 steps to half the diagonal.
//
// Every disc is copied whole on every call, so a growing disc needs no bookkeeping
// of what is already on screen. The rounding of the centre, the radius and the row
// ends can leave the corner rows of a narrow picture just outside the last disc;
// the full radius is therefore checked against the picture and raised by the few
// pixels needed, so the effect always ends with the whole picture copied.
#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/step_effects.h"

namespace bf {

namespace {

constexpr int32_t kCircleSteps = 42;

// A 16-bit position rounded half to even; beyond the 16-bit range it saturates
// rather than wrapping to the far side of the picture.
int16_t Round16(double v) { return int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); }

// The row piece [x1, x2) of a disc, i rows above or below its centre.
std::pair<int32_t, int32_t> DiscRow(int16_t r, int16_t cx, int32_t i) {
  const double half = std::sqrt(double(r) * r - double(i) * i);
  return {Round16(cx - half), Round16(cx + half)};
}

}  // namespace

void FillDisc(Effects& fx, int16_t r, int16_t cx, int16_t cy, const Surface& src) {
  for (int32_t i = 0; i <= r; ++i) {
    const auto [x1, x2] = DiscRow(r, cx, i);
    fx.Copy(src, x1, cy + i, x2 - x1, 1);
    fx.Copy(src, x1, cy - i, x2 - x1, 1);
  }
}

bool DiscsCover(int16_t r, const std::vector<int16_t>& xs, const std::vector<int16_t>& ys,
                int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return true;
  if (r < 0) return false;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> rows(static_cast<size_t>(h));
  const size_t n = std::min(xs.size(), ys.size());
  for (size_t k = 0; k < n; ++k)
    for (int32_t i = 0; i <= r; ++i) {
      const auto span = DiscRow(r, xs[k], i);
      if (span.second <= 0 || span.first >= w || span.second <= span.first) continue;
      for (int32_t y : {ys[k] - i, ys[k] + i})
        if (y >= 0 && y < h) rows[size_t(y)].push_back(span);
    }
  for (auto& row : rows) {
    std::sort(row.begin(), row.end());
    int32_t reach = 0;
    for (const auto& [x1, x2] : row) {
      if (x1 > reach) break;
      reach = std::max(reach, x2);
    }
    if (reach < w) return false;
  }
  return true;
}

void CircleOut(Effects& fx, int16_t d, int16_t mode) {
  Scene& scene = fx.c.scene;
  const Surface& src = mode == 1 ? scene.nextPicture : scene.blankPicture;
  const int32_t w = fx.ToUnits(scene.nextPicture.width()), h = fx.ToUnits(scene.nextPicture.height());
  // The shown picture already draws one unit per pixel, at the next picture's size.
  fx.ShowPicture();
  const double q = double(w) * w + double(h) * h;
  int32_t radius = RoundHalfEven(0.5 * std::sqrt(q));
  const int16_t cx = Round16(w / 2.0), cy = Round16(h / 2.0);
  while (radius < 32767 && !DiscsCover(int16_t(radius), {cx}, {cy}, w, h)) ++radius;
  for (int32_t k = 1; k <= kCircleSteps; ++k) {
    FillDisc(fx, Round16(double(radius) * k / kCircleSteps), cx, cy, src);
    fx.EffectDelay(d);
    fx.Yield();
    if (fx.Exit()) return;
  }
}

}  // namespace bf

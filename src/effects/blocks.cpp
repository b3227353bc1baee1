// Random blocks: square blocks copied onto random cells of a grid whose cell size
// doubles after each of 8 passes. The cells come from the platform's uniform
// random number, not from the program's generator, so this effect never changes
// the generator's sequence.
//
// On pictures up to 64 starting blocks wide and high the last pass covers
// everything whatever the draws; on larger ones its few blocks can miss a cell of
// the grid and, with it, the finer cells no earlier pass happened to hit. The
// cells still uncovered after pass 8 are therefore copied last, one per step, so
// the picture always ends whole.
#include <algorithm>
#include <vector>

#include "effects/step_effects.h"

namespace bf {

namespace {

constexpr int kPasses = 8;

// Which cells of the finest grid (the starting block size) have been copied.
class Coverage {
 public:
  Coverage(int32_t W, int32_t H, int32_t b)
      : cols_((W + b - 1) / b), rows_((H + b - 1) / b), hit_(size_t(cols_) * rows_) {}
  // A block of `span` fine cells square whose top-left fine cell is (fx, fy).
  void Mark(int32_t fx, int32_t fy, int32_t span) {
    for (int32_t y = std::max(fy, 0); y < std::min(fy + span, rows_); ++y)
      for (int32_t x = std::max(fx, 0); x < std::min(fx + span, cols_); ++x)
        hit_[size_t(y) * cols_ + x] = true;
  }
  int32_t cols() const { return cols_; }
  int32_t rows() const { return rows_; }
  bool Hit(int32_t x, int32_t y) const { return hit_[size_t(y) * cols_ + x]; }

 private:
  int32_t cols_, rows_;
  std::vector<bool> hit_;
};

}  // namespace

void RandomBlocks(Effects& fx, const Surface& src, bool reveal, int16_t b, int16_t d) {
  if (reveal) fx.ShowPicture();
  const int32_t W = fx.W(), H = fx.H();
  if (b <= 0) {
    fx.Copy(src, 0, 0, W, H);
    return;
  }
  Coverage coverage(W, H, b);
  int32_t size = b, span = 1;
  int32_t cols = RoundHalfEven(double(W) / size), rows = RoundHalfEven(double(H) / size);
  for (int pass = 1; pass <= kPasses; ++pass) {
    int32_t count = 0;
    while (count < 1.5 * (double(cols) + 1) * (double(rows) + 1)) {
      if (fx.Exit()) return;
      ++count;
      const double r1 = fx.c.uniform();
      const double r2 = fx.c.uniform();
      const int32_t cx = RoundHalfEven(r1 * cols), cy = RoundHalfEven(r2 * rows);
      fx.Copy(src, cx * size, cy * size, size, size);
      coverage.Mark(cx * span, cy * span, span);
      fx.EffectDelay(d);
      fx.Yield();
    }
    size += size;
    span += span;
    cols = RoundHalfEven(double(W) / size);
    rows = RoundHalfEven(double(H) / size);
  }
  for (int32_t y = 0; y < coverage.rows(); ++y)
    for (int32_t x = 0; x < coverage.cols(); ++x) {
      if (coverage.Hit(x, y)) continue;
      if (fx.Exit()) return;
      fx.Copy(src, x * b, y * b, b, b);
      fx.EffectDelay(d);
      fx.Yield();
    }
}

}  // namespace bf

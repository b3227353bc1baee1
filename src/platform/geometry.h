// Small value types and the rounding rules shared by loading, effects and dialogs.
// Rectangles exclude their far edge. Real values stored into integers round half to
// even; "integer part" truncates towards minus infinity.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bf {

inline int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
inline int32_t IntPart(double v) { return static_cast<int32_t>(std::floor(v)); }

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int32_t w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Empty() const { return w <= 0 || h <= 0; }
  int32_t Right() const { return x + w; }
  int32_t Bottom() const { return y + h; }
  Rect Intersect(const Rect& o) const {
    int32_t l = std::max(x, o.x), t = std::max(y, o.y);
    int32_t r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  Rect Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    int32_t l = std::min(x, o.x), t = std::min(y, o.y);
    int32_t r = std::max(Right(), o.Right()), b = std::max(Bottom(), o.Bottom());
    return {l, t, r - l, b - t};
  }
};

// The size of an image fitted into a box, its aspect kept; never enlarges. A side of
// 0 or less counts as 1, so nothing divides by zero.
Size FitInBox(Size box, Size image);
// The size of an image enlarged (or shrunk) to fill a screen, its aspect kept.
// Neither gives a side of 0: a side that would round to nothing is one pixel.
Size FillScreen(Size screen, Size image);

}  // namespace bf

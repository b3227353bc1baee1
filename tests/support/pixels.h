// Small pixel checks shared by the effect tests.
#pragma once
#include <cstdint>

#include "platform/surface.h"

namespace bf::test {

inline bool AllOf(const Surface& s, uint32_t c) {
  for (uint32_t p : s.pixels())
    if (p != c) return false;
  return true;
}

inline bool AllBlack(const Surface& s) { return AllOf(s, kBlack); }

// Region r of a equals b's pixels starting at (bx, by).
inline bool RegionIs(const Surface& a, const Rect& r, const Surface& b, int32_t bx, int32_t by) {
  for (int32_t y = 0; y < r.h; ++y)
    for (int32_t x = 0; x < r.w; ++x)
      if (a.Pixel(r.x + x, r.y + y) != b.Pixel(bx + x, by + y)) return false;
  return true;
}

// p scaled to w x h the way the virtual imaging scales (nearest pixel).
inline Surface Scaled(const Surface& p, int32_t w, int32_t h) {
  Surface out(w, h);
  out.StretchBlit({0, 0, w, h}, p, p.bounds());
  return out;
}

}  // namespace bf::test

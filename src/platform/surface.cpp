#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace bf {

void Surface::Reset(int32_t w, int32_t h, uint32_t fill) {
  w_ = std::max(0, w);
  h_ = std::max(0, h);
  // A new size lets the old pixels go first: a vector keeps its capacity when it
  // shrinks, and grows by holding both, and these buffers are screens and strips.
  if (px_.size() != size_t(w_) * h_) std::vector<uint32_t>().swap(px_);
  px_.assign(size_t(w_) * h_, fill);
  TouchAll();
}

void Surface::Touch(const Rect& r) {
  ++gen_;
  damage_ = damage_.Union(r.Intersect(bounds()));
}

void Surface::SetPixel(int32_t x, int32_t y, uint32_t c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[size_t(y) * w_ + x] = c;
  Touch({x, y, 1, 1});
}

void Surface::Fill(const Rect& r, uint32_t c) {
  Rect d = r.Intersect(bounds());
  if (d.Empty()) return;
  for (int32_t y = d.y; y < d.Bottom(); ++y) std::fill_n(MutableRow(y) + d.x, d.w, c);
  Touch(d);
}

void Surface::Blit(int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy, int32_t w,
                   int32_t h) {
  if (w <= 0 || h <= 0) return;
  // Clip against the source, moving the destination with it, then against ourselves.
  int64_t l = std::max<int64_t>(0, -int64_t(sx)), t = std::max<int64_t>(0, -int64_t(sy));
  int64_t r = std::min<int64_t>(w, int64_t(src.w_) - sx), b = std::min<int64_t>(h, int64_t(src.h_) - sy);
  l = std::max<int64_t>(l, -int64_t(dx));
  t = std::max<int64_t>(t, -int64_t(dy));
  r = std::min<int64_t>(r, int64_t(w_) - dx);
  b = std::min<int64_t>(b, int64_t(h_) - dy);
  if (r <= l || b <= t) return;
  const int32_t cw = int32_t(r - l);
  const bool self = (&src == this);
  for (int64_t yy = t; yy < b; ++yy) {
    // Walk rows bottom-up when copying down within one surface, so overlapping
    // copies read the source before it is overwritten.
    int64_t y = (self && dy > sy) ? (b - 1 - (yy - t)) : yy;
    const uint32_t* s = src.Row(int32_t(sy + y)) + sx + l;
    uint32_t* d = MutableRow(int32_t(dy + y)) + dx + l;
    std::memmove(d, s, size_t(cw) * sizeof(uint32_t));
  }
  Touch({int32_t(dx + l), int32_t(dy + t), cw, int32_t(b - t)});
}

void Surface::StretchBlit(const Rect& d, const Surface& src, const Rect& s) {
  if (d.Empty() || s.Empty() || src.empty()) return;
  if (d.w == s.w && d.h == s.h) {
    Blit(d.x, d.y, src, s.x, s.y, s.w, s.h);
    return;
  }
  Rect c = d.Intersect(bounds());
  if (c.Empty()) return;
  for (int32_t y = c.y; y < c.Bottom(); ++y) {
    int64_t syy = s.y + (int64_t(y - d.y) * s.h) / d.h;
    if (syy < 0 || syy >= src.h_) continue;
    const uint32_t* srow = src.Row(int32_t(syy));
    uint32_t* drow = MutableRow(y);
    for (int32_t x = c.x; x < c.Right(); ++x) {
      int64_t sxx = s.x + (int64_t(x - d.x) * s.w) / d.w;
      if (sxx < 0 || sxx >= src.w_) continue;
      drow[x] = srow[sxx];
    }
  }
  Touch(c);
}

}  // namespace bf

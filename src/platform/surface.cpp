#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace bf {

void Surface::Reset(int32_t w, int32_t h, uint32_t fill) {
  w = std::max(0, w);
  h = std::max(0, h);
  // Already so: nothing changes, and nothing is to be shown again.
  if (one_ && w == w_ && h == h_ && px_[0] == fill) return;
  w_ = w;
  h_ = h;
  // The old pixels go: a vector keeps its capacity when it shrinks, and these
  // buffers are screens and strips.
  std::vector<uint32_t>().swap(px_);
  one_ = w_ > 0 && h_ > 0;
  if (one_) px_.assign(size_t(w_), fill);
  // The damage so far lay on the old size; all of the new one is changed.
  damageCount_ = 0;
  tiled_ = false;
  std::vector<uint8_t>().swap(tiles_);
  TouchAll();
}

void Surface::Adopt(int32_t w, int32_t h, std::vector<uint32_t> pixels) {
  if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) return Reset(w, h);
  w_ = w;
  h_ = h;
  px_ = std::move(pixels);
  one_ = false;
  damageCount_ = 0;
  tiled_ = false;
  std::vector<uint8_t>().swap(tiles_);
  TouchAll();
}

void Surface::Spread() const {
  const uint32_t c = px_[0];
  std::vector<uint32_t>().swap(px_);
  px_.assign(size_t(w_) * h_, c);
  one_ = false;
}

bool Surface::SamePixels(const Surface& o) const {
  if (w_ != o.w_ || h_ != o.h_) return false;
  for (int32_t y = 0; y < h_; ++y)
    if (std::memcmp(Row(y), o.Row(y), size_t(w_) * 4) != 0) return false;
  return true;
}

void Surface::Touch(const Rect& r) {
  ++gen_;
  const Rect c = r.Intersect(bounds());
  if (c.Empty()) return;
  drawn_ = drawn_.Union(c);
  AddDamage(c);
}

namespace {

int64_t Area(const Rect& r) { return r.Empty() ? 0 : int64_t(r.w) * r.h; }

// What joining two rectangles adds beyond what they cover.
int64_t Waste(const Rect& a, const Rect& b) {
  return Area(a.Union(b)) - Area(a) - Area(b) + Area(a.Intersect(b));
}

}  // namespace

void Surface::AddDamage(const Rect& r) {
  if (tiled_) return MarkTiles(r);
  // A strip that grows by a row or a column joins its rectangle without waste.
  for (size_t i = 0; i < damageCount_; ++i)
    if (Waste(damage_[i], r) <= 0) {
      damage_[i] = damage_[i].Union(r);
      return;
    }
  if (damageCount_ < kMaxDamageRects) {
    damage_[damageCount_++] = r;
    return;
  }
  tiled_ = true;
  tiles_.assign(size_t((w_ + kTile - 1) / kTile) * ((h_ + kTile - 1) / kTile), 0);
  for (size_t i = 0; i < damageCount_; ++i) MarkTiles(damage_[i]);
  damageCount_ = 0;
  MarkTiles(r);
}

void Surface::MarkTiles(const Rect& r) {
  const int32_t cols = (w_ + kTile - 1) / kTile;
  const int32_t c0 = r.x / kTile, c1 = (r.Right() - 1) / kTile;
  for (int32_t ty = r.y / kTile; ty <= (r.Bottom() - 1) / kTile; ++ty)
    std::fill(tiles_.begin() + size_t(ty) * cols + c0, tiles_.begin() + size_t(ty) * cols + c1 + 1, 1);
}

std::vector<Rect> Surface::TakeDamageRects() {
  std::vector<Rect> v(damage_.begin(), damage_.begin() + damageCount_);
  damageCount_ = 0;
  if (!tiled_) return v;
  // Runs of tiles along each row, a run joining the one above it of the same width.
  const int32_t cols = (w_ + kTile - 1) / kTile, rows = (h_ + kTile - 1) / kTile;
  std::vector<size_t> above, here;  // the runs reaching the row above, and this one
  for (int32_t ty = 0; ty < rows; ++ty) {
    here.clear();
    const uint8_t* row = tiles_.data() + size_t(ty) * cols;
    for (int32_t tx = 0; tx < cols;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int32_t end = tx;
      while (end < cols && row[end]) ++end;
      const Rect run = Rect{tx * kTile, ty * kTile, (end - tx) * kTile, kTile}.Intersect(bounds());
      size_t at = v.size();
      for (size_t i : above)
        if (v[i].x == run.x && v[i].w == run.w) at = i;
      if (at == v.size()) v.push_back(run);
      else v[at].h += run.h;
      here.push_back(at);
      tx = end;
    }
    std::swap(above, here);
  }
  tiled_ = false;
  std::vector<uint8_t>().swap(tiles_);
  return v;
}

void Surface::SetPixel(int32_t x, int32_t y, uint32_t c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  Own();
  px_[size_t(y) * w_ + x] = c;
  Touch({x, y, 1, 1});
}

void Surface::Fill(const Rect& r, uint32_t c) {
  Rect d = r.Intersect(bounds());
  if (d.Empty() || (one_ && Colour() == c)) return;
  if (d == bounds()) {
    // The whole surface in one colour: no pixels needed.
    if (!one_) {
      std::vector<uint32_t>().swap(px_);
      one_ = true;
    }
    px_.assign(size_t(w_), c);
  } else {
    for (int32_t y = d.y; y < d.Bottom(); ++y) std::fill_n(MutableRow(y) + d.x, d.w, c);
  }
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
  // A source of one colour is a fill, which leaves a surface of one colour as it is
  // where it can (the erase source over a black picture).
  if (!self && src.one_) {
    Fill({int32_t(dx + l), int32_t(dy + t), cw, int32_t(b - t)}, src.Colour());
    return;
  }
  if (one_ && !self) {
    // A surface of one colour gets its pixels from the copy and its colour around it,
    // each pixel written once: a picture copied whole would otherwise be filled first.
    const uint32_t c = px_[0];
    const int64_t x0 = dx + l, y0 = dy + t, y1 = dy + b;
    std::vector<uint32_t> px;
    px.reserve(size_t(w_) * size_t(h_));
    for (int64_t y = 0; y < h_; ++y) {
      if (y < y0 || y >= y1) {
        px.insert(px.end(), size_t(w_), c);
        continue;
      }
      const uint32_t* s = src.Row(int32_t(sy + y - dy)) + sx + l;
      px.insert(px.end(), size_t(x0), c);
      px.insert(px.end(), s, s + cw);
      px.insert(px.end(), size_t(w_ - x0 - cw), c);
    }
    px_.swap(px);
    one_ = false;
    Touch({int32_t(x0), int32_t(y0), cw, int32_t(b - t)});
    return;
  }
  // Before reading: a surface that copies onto itself reads its own new pixels.
  Own();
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
  if (&src != this && src.one_ && s.Intersect(src.bounds()) == s) {
    Fill(c, src.Colour());
    return;
  }
  Own();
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

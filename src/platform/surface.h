// A plain 32-bit pixel buffer (0xAARRGGBB, opaque) with clipped copies and fills.
// One implementation serves both hosts, so the pixels a test reads are the pixels
// the user sees. Copies clip once against both surfaces and return early when
// nothing is left, so callers may pass rectangles partly or wholly off either side.
// Every change bumps a generation counter and adds to the damage, a few rectangles
// the presenting host uses to know whether (and where) to repaint: strips spread over
// a screen (blinds, blocks) repaint only themselves, not the screen between them.
//
// A surface of one colour (a new or cleared one, the black erase source, a window
// nothing is drawn on) holds a single row of it that every row reads, and gets its
// pixels at its first change: at 4K each screen-sized buffer is 33 MB, and most of
// them are black most of the time.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace bf {

constexpr uint32_t kBlack = 0xFF000000u;

class Surface {
 public:
  Surface() = default;
  Surface(int32_t w, int32_t h, uint32_t fill = kBlack) { Reset(w, h, fill); }

  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  bool empty() const { return w_ <= 0 || h_ <= 0; }
  Rect bounds() const { return {0, 0, w_, h_}; }

  // New size, every pixel set to fill (and no pixel memory held).
  void Reset(int32_t w, int32_t h, uint32_t fill = kBlack);
  void Clear(uint32_t fill = kBlack) { Reset(w_, h_, fill); }
  // New size with the w * h pixels given, row after row: a picture handed over whole is
  // written once instead of filled first. Pixels of another count leave it black.
  void Adopt(int32_t w, int32_t h, std::vector<uint32_t> pixels);

  // Whether every pixel is one colour, held as one row; its colour.
  bool OneColour() const { return one_; }
  uint32_t Colour() const { return px_.empty() ? kBlack : px_[0]; }

  uint32_t Pixel(int32_t x, int32_t y) const { return px_[one_ ? size_t(x) : size_t(y) * w_ + x]; }
  void SetPixel(int32_t x, int32_t y, uint32_t c);
  const uint32_t* Row(int32_t y) const { return px_.data() + (one_ ? 0 : size_t(y) * w_); }
  uint32_t* MutableRow(int32_t y) {
    Own();
    return px_.data() + size_t(y) * w_;
  }
  // Every pixel, row after row (a surface of one colour gets its pixels here).
  const std::vector<uint32_t>& pixels() const {
    Own();
    return px_;
  }
  // For writers that fill the buffer wholesale; call Touch() afterwards.
  std::vector<uint32_t>& MutablePixels() {
    Own();
    return px_;
  }
  void Touch(const Rect& r);
  void TouchAll() { Touch(bounds()); }

  void Fill(const Rect& r, uint32_t c);
  // BitBlt with SRCCOPY: src's (sx, sy, w, h) to this surface at (dx, dy).
  void Blit(int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy, int32_t w,
            int32_t h);
  // StretchBlt with SRCCOPY (nearest pixel): src rectangle s scaled into d.
  void StretchBlit(const Rect& d, const Surface& src, const Rect& s);

  uint64_t generation() const { return gen_; }
  // Area drawn since the last TakeDamage, in this surface's pixels, also where the
  // drawing left the pixels as they were (a copy of what stood there already).
  Rect TakeDamage() {
    const Rect r = drawn_;
    drawn_ = {};
    return r;
  }
  // Where pixels changed since the last call, as a few rectangles (they may overlap):
  // what the presenting host repaints.
  std::vector<Rect> TakeDamageRects();
  // Counts a rectangle as drawn that kept its pixels: TakeDamage reports it, the
  // changed rectangles do not, and the generation stays.
  void MarkDrawn(const Rect& r) { drawn_ = drawn_.Union(r.Intersect(bounds())); }

  bool SamePixels(const Surface& o) const;

 private:
  // Gives a surface of one colour its pixels.
  void Own() const {
    if (one_) Spread();
  }
  void Spread() const;

  int32_t w_ = 0, h_ = 0;
  // Logically the pixels: a surface of one colour spreads its row when it is read whole.
  mutable std::vector<uint32_t> px_;
  mutable bool one_ = false;
  void AddDamage(const Rect& r);

  uint64_t gen_ = 0;
  void MarkTiles(const Rect& r);

  Rect drawn_;
  // The changed pixels: a few rectangles as they came, and past those, tiles of a
  // grid (many small pieces scattered over the surface, random blocks or drops).
  static constexpr size_t kMaxDamageRects = 16;
  static constexpr int32_t kTile = 16;
  std::array<Rect, kMaxDamageRects> damage_{};
  size_t damageCount_ = 0;
  std::vector<uint8_t> tiles_;  // one per tile while in use, row after row
  bool tiled_ = false;
};

}  // namespace bf

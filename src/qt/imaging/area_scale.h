// Averaging a picture down: each target pixel the mean of the source area it covers,
// in 16-bit fixed point with SSE2 (AVX2 where the processor has it). The rows go first,
// as straight runs of channels, then the columns in pairs of pixels. The fitted JPEG
// decode averages its rows (three bytes a pixel) as libjpeg gives them; a frame of
// RGB32 pixels is averaged straight into the surface it is drawn on, clipped to it,
// with a row of sums as all the room it takes.
#pragma once
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/surface.h"

namespace bf::qt {

// The averaging uses the widest SIMD code the processor has; the tests also run it
// with SSE2 alone (what every x86-64 has) and with none, which must give the same.
enum class AreaSimd { kWidest, kSse2, kNone };
void LimitAreaSimd(AreaSimd limit);

// src (RGB32, opaque) averaged down to size (no larger than src either way, not empty)
// and drawn with its top-left corner at each point of at in turn, clipped to out; the
// drawn rectangles touched.
void AreaScaleInto(const QImage& src, Size size, Surface& out, std::span<const Point> at);
// src averaged down to size as a picture of its own; null when there is no room.
QImage AreaScaled(const QImage& src, Size size);

namespace area {

// Rows one AddRows call takes at most.
constexpr int kMaxRows = 8;

// How source pixels [0, from) spread over target pixels [0, to), to <= from: target
// pixel t covers source units [t * from, (t + 1) * from) where source pixel s spans
// [s * to, (s + 1) * to); each source pixel it overlaps weighs by the overlap, in fixed
// point with the weights of one target pixel adding up to exactly one (the cumulative
// overlap is what is rounded, so no target gains or loses from the rounding).
struct Taps {
  std::vector<uint32_t> first;   // per target pixel: its first source pixel
  std::vector<uint32_t> offset;  // per target pixel, and one past: where its weights start
  std::vector<uint32_t> weight;
  int most = 0;                  // the most source pixels one target pixel takes

  Taps(int64_t from, int64_t to, int64_t one);
  int Count(int64_t t) const { return int(offset[size_t(t) + 1] - offset[size_t(t)]); }
};

// A target row's source rows weigh in 256ths, so that a channel's weighted sum fits 16
// bits (255 * 256) and a SIMD register holds eight of them; its columns weigh in
// 65536ths (each at most 65535), taken as (sum * weight) >> 16, which keeps the sums
// in 16 bits to the end.
constexpr int64_t kRowOne = 256;
constexpr int64_t kColumnOne = 65536;

// The column weights of target pixels [from, to) laid out for the row pass: pixels in
// pairs, for each pair its taps in order, for each tap the two pixels' weights as four
// lanes each, the three colour channels' and a 0 (which drops the fourth lane read with
// them: alpha, or the next pixel's first channel). A pixel with fewer taps than the
// most has weight 0 for the rest, and an odd last pixel a twin of weight 0. Where each
// pixel's first tap sits counts from the first source pixel of pixel `from`.
struct ColumnTable {
  std::vector<uint32_t> at;      // per target pixel (an even count): where its first tap's channels are
  std::vector<uint16_t> weight;  // 8 per pair and tap
  int taps = 0;

  ColumnTable(const Taps& t, int channels, size_t from, size_t to);
};

// The versions of the sums one picture uses, for pixels of 3 or 4 channels.
struct Kernels {
  // acc[i] (= when fresh, += otherwise) the rows' bytes at i times their weights, for i in
  // [0, len), n <= kMaxRows.
  using AddRowsFn = void (*)(uint16_t*, const unsigned char* const*, const uint32_t*, int, size_t, bool);
  // One target row of width pixels from the rows' sums: each pixel the columns it covers,
  // by weight, rounded to 8 bits and opaque. acc holds (first + taps) pixels and a lane.
  using SpreadFn = void (*)(uint32_t*, int64_t, const uint16_t*, const ColumnTable&, int);
  // The same in 32 bits, for rows whose weights need 65536ths (many rows to one); and
  // the 32-bit sums brought to 256ths as the column pass takes them, rounded.
  using AddWideFn = void (*)(uint32_t*, const unsigned char*, uint32_t, size_t, bool);
  using NarrowFn = void (*)(uint16_t*, const uint32_t*, size_t);
  AddRowsFn addRows = nullptr;
  AddWideFn addWide = nullptr;
  NarrowFn narrow = nullptr;
  SpreadFn spread[3] = {};  // any, 2, 3 taps

  void Spread(uint32_t* line, int64_t width, const uint16_t* acc, const ColumnTable& table) const {
    spread[table.taps == 2 ? 1 : table.taps == 3 ? 2 : 0](line, width, acc, table, table.taps);
  }
};
Kernels ChooseKernels(int channels);

// Storage aligned to 16 bytes, zeroed (the padding past a row is read, with weight 0).
template <typename T>
struct Aligned {
  explicit Aligned(size_t n) : raw(n + 16 / sizeof(T), T(0)) {
    const auto p = reinterpret_cast<uintptr_t>(raw.data());
    data = raw.data() + ((16 - p % 16) % 16) / sizeof(T);
  }
  std::vector<T> raw;
  T* data;
};

}  // namespace area
}  // namespace bf::qt

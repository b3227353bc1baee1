#include "qt/imaging/area_scale.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BF_AREA_AVX2 1
#endif

namespace bf::qt {

namespace area {

Taps::Taps(int64_t from, int64_t to, int64_t one) {
  first.reserve(size_t(to));
  offset.reserve(size_t(to) + 1);
  for (int64_t t = 0; t < to; ++t) {
    const int64_t lo = t * from, hi = lo + from;
    auto cumulative = [&](int64_t u) { return ((u - lo) * one * 2 + from) / (2 * from); };
    first.push_back(uint32_t(lo / to));
    offset.push_back(uint32_t(weight.size()));
    for (int64_t s = lo / to; s * to < hi; ++s)
      weight.push_back(uint32_t(cumulative(std::min(hi, (s + 1) * to)) - cumulative(std::max(lo, s * to))));
    most = std::max(most, int(weight.size() - offset.back()));
  }
  offset.push_back(uint32_t(weight.size()));
}

ColumnTable::ColumnTable(const Taps& t, int channels, size_t from, size_t to) : taps(t.most) {
  const size_t n = to - from, pairs = (n + 1) / 2;
  const uint32_t base = t.first[from];
  at.assign(pairs * 2, 0);
  weight.assign(pairs * size_t(taps) * 8, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t x = from + i;
    at[i] = (t.first[x] - base) * uint32_t(channels);
    for (int k = 0; k < t.Count(int64_t(x)); ++k) {
      const uint16_t w = uint16_t(std::min<uint32_t>(t.weight[t.offset[x] + size_t(k)], 0xFFFF));
      std::fill_n(&weight[((i / 2) * size_t(taps) + size_t(k)) * 8 + (i % 2) * 4], 3, w);
    }
  }
}

namespace {

// Three versions of the same row sums: plain C++, SSE2 (which every x86-64 has) and
// AVX2, where the processor has it. The SIMD ones leave a tail under 16 to the plain.
void AddRowsPlain(uint16_t* acc, const unsigned char* const* rows, const uint32_t* weights, int n, size_t len,
                  bool fresh) {
  for (int k = 0; k < n; ++k) {
    const unsigned char* row = rows[k];
    const auto w = uint16_t(weights[k]);
    if (fresh && k == 0)
      for (size_t i = 0; i < len; ++i) acc[i] = uint16_t(row[i] * w);
    else
      for (size_t i = 0; i < len; ++i) acc[i] = uint16_t(acc[i] + row[i] * w);
  }
}

void AddTail(uint16_t* acc, const unsigned char* const* rows, const uint32_t* weights, int n, size_t done,
             size_t len, bool fresh) {
  if (done >= len) return;
  const unsigned char* rest[kMaxRows];
  for (int k = 0; k < n; ++k) rest[k] = rows[k] + done;
  AddRowsPlain(acc + done, rest, weights, n, len - done, fresh);
}

#if defined(__SSE2__)
// acc must be 16-byte aligned.
void AddRowsSse2(uint16_t* acc, const unsigned char* const* rows, const uint32_t* weights, int n, size_t len,
                 bool fresh) {
  __m128i w[kMaxRows];
  for (int k = 0; k < n; ++k) w[k] = _mm_set1_epi16(short(weights[k]));
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i lo = zero, hi = zero;
    if (!fresh) {
      lo = _mm_load_si128(reinterpret_cast<const __m128i*>(acc + i));
      hi = _mm_load_si128(reinterpret_cast<const __m128i*>(acc + i + 8));
    }
    for (int k = 0; k < n; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w[k]));
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w[k]));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(acc + i), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(acc + i + 8), hi);
  }
  AddTail(acc, rows, weights, n, i, len, fresh);
}
#endif

#if defined(BF_AREA_AVX2)
// Sixteen channels a step, widened from bytes as they load.
__attribute__((target("avx2"))) void AddRowsAvx2(uint16_t* acc, const unsigned char* const* rows,
                                                 const uint32_t* weights, int n, size_t len, bool fresh) {
  __m256i w[kMaxRows];
  for (int k = 0; k < n; ++k) w[k] = _mm256_set1_epi16(short(weights[k]));
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m256i sum = fresh ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
    for (int k = 0; k < n; ++k) {
      const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i)));
      sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(v, w[k]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), sum);
  }
  AddTail(acc, rows, weights, n, i, len, fresh);
}
#endif

void AddWidePlain(uint32_t* acc, const unsigned char* row, uint32_t w, size_t len, bool fresh) {
  if (fresh)
    for (size_t i = 0; i < len; ++i) acc[i] = row[i] * w;
  else
    for (size_t i = 0; i < len; ++i) acc[i] += row[i] * w;
}

void NarrowPlain(uint16_t* out, const uint32_t* acc, size_t len) {
  for (size_t i = 0; i < len; ++i) out[i] = uint16_t((acc[i] + 128) >> 8);
}

#if defined(__SSE2__)
// w < 65536; acc 16-byte aligned.
void AddWideSse2(uint32_t* acc, const unsigned char* row, uint32_t w, size_t len, bool fresh) {
  const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short(w));
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i* a = reinterpret_cast<__m128i*>(acc + i);
    for (int half = 0; half < 2; ++half) {
      const __m128i c = half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
      const __m128i lo = _mm_mullo_epi16(c, weight), hi = _mm_mulhi_epu16(c, weight);
      __m128i p0 = _mm_unpacklo_epi16(lo, hi), p1 = _mm_unpackhi_epi16(lo, hi);
      if (!fresh) {
        p0 = _mm_add_epi32(p0, _mm_load_si128(a + 2 * half));
        p1 = _mm_add_epi32(p1, _mm_load_si128(a + 2 * half + 1));
      }
      _mm_store_si128(a + 2 * half, p0);
      _mm_store_si128(a + 2 * half + 1, p1);
    }
  }
  if (i < len) AddWidePlain(acc + i, row + i, w, len - i, fresh);
}

void NarrowSse2(uint16_t* out, const uint32_t* acc, size_t len) {
  // At most 65280 after the shift: packed signed from 32768 below, and moved back.
  const __m128i round = _mm_set1_epi32(128), bias = _mm_set1_epi32(32768), back = _mm_set1_epi16(short(0x8000));
  size_t i = 0;
  const auto four = [&](size_t at) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(acc + at));
    return _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(v, round), 8), bias);
  };
  for (; i + 8 <= len; i += 8) {
    const __m128i a = four(i), b = four(i + 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(a, b), back));
  }
  if (i < len) NarrowPlain(out + i, acc + i, len - i);
}
#endif

// Half of the last 8 bits, and what the taps' >> 16 dropped, half a unit each on average.
constexpr uint32_t Rounding(int taps) { return 128 + uint32_t(taps) / 2; }

// kC channels a pixel in acc (3: BGR, 4: BGRX). Plain C++ and SSE2, the same sums.
template <int kC, int kTaps>
void SpreadColumnsPlain(uint32_t* line, int64_t width, const uint16_t* acc, const ColumnTable& table, int taps) {
  if constexpr (kTaps > 0) taps = kTaps;
  const uint16_t* w = table.weight.data();
  for (int64_t x = 0; x < width; x += 2, w += size_t(taps) * 8) {
    for (int64_t p = 0; p < 2 && x + p < width; ++p) {
      const uint16_t* a = acc + table.at[size_t(x + p)];
      uint32_t px = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) sum += (uint32_t(a[kC * k + c]) * w[k * 8 + p * 4 + c]) >> 16;
        px |= std::min<uint32_t>((sum + Rounding(taps)) >> 8, 255) << (8 * c);
      }
      line[x + p] = px;
    }
  }
}

#if defined(__SSE2__)
template <int kC, int kTaps>
void SpreadColumnsSse2(uint32_t* line, int64_t width, const uint16_t* acc, const ColumnTable& table, int taps) {
  if constexpr (kTaps > 0) taps = kTaps;
  const uint16_t* w = table.weight.data();
  const uint32_t* at = table.at.data();
  const __m128i round = _mm_set1_epi16(short(Rounding(taps))), opaque = _mm_set1_epi32(int(0xFF000000u));
  // Two target pixels, x and x + 1, in the low 8 bytes.
  const auto pair = [&](int64_t x) {
    const uint16_t* a = acc + at[x];
    const uint16_t* b = acc + at[x + 1];
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < taps; ++k, w += 8) {
      const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + kC * k)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + kC * k)));
      sum = _mm_add_epi16(sum, _mm_mulhi_epu16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
    }
    sum = _mm_srli_epi16(_mm_adds_epu16(sum, round), 8);
    return _mm_or_si128(_mm_packus_epi16(sum, sum), opaque);
  };
  int64_t x = 0;
  for (; x + 1 < width; x += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(line + x), pair(x));
  if (x < width) line[x] = uint32_t(_mm_cvtsi128_si32(pair(x)));
}
#endif

template <int kC>
void SetSpread(Kernels& k, bool simd) {
#if defined(__SSE2__)
  if (simd) {
    k.spread[0] = SpreadColumnsSse2<kC, 0>, k.spread[1] = SpreadColumnsSse2<kC, 2>,
    k.spread[2] = SpreadColumnsSse2<kC, 3>;
    return;
  }
#endif
  (void)simd;
  k.spread[0] = SpreadColumnsPlain<kC, 0>, k.spread[1] = SpreadColumnsPlain<kC, 2>,
  k.spread[2] = SpreadColumnsPlain<kC, 3>;
}

std::atomic<AreaSimd> simdLimit{AreaSimd::kWidest};

}  // namespace

Kernels ChooseKernels(int channels) {
  Kernels k;
  const AreaSimd limit = simdLimit.load(std::memory_order_relaxed);
  const bool simd = limit != AreaSimd::kNone;
  if (channels == 4)
    SetSpread<4>(k, simd);
  else
    SetSpread<3>(k, simd);
  k.addRows = AddRowsPlain;
  k.addWide = AddWidePlain;
  k.narrow = NarrowPlain;
  if (!simd) return k;
#if defined(__SSE2__)
  k.addRows = AddRowsSse2;
  k.addWide = AddWideSse2;
  k.narrow = NarrowSse2;
#endif
#if defined(BF_AREA_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && limit == AreaSimd::kWidest) k.addRows = AddRowsAvx2;
#endif
  return k;
}

}  // namespace area

void LimitAreaSimd(AreaSimd limit) { area::simdLimit.store(limit, std::memory_order_relaxed); }

namespace {

using namespace area;

// The most source rows one target row takes in 256ths (a frame a tenth of its picture
// takes 11): past it the weights are too coarse.
constexpr int kWideRows = 16;

// Target pixels part (of a picture of size) averaged from src; row(t) is where target
// row t's pixel part.x goes. The source columns part needs are all a row pass reads.
template <class RowAt>
void ScalePart(const QImage& src, Size size, const Rect& part, RowAt row) {
  if (size.w == src.width() && size.h == src.height()) {
    for (int32_t t = part.y; t < part.Bottom(); ++t)
      std::memcpy(row(t), src.constScanLine(t) + size_t(part.x) * 4, size_t(part.w) * 4);
    return;
  }
  const Taps down(src.height(), size.h, kRowOne);
  const Taps across(src.width(), size.w, kColumnOne);
  const size_t x0 = size_t(part.x), x1 = size_t(part.Right());
  const size_t c0 = across.first[x0], c1 = across.first[x1 - 1] + size_t(across.Count(int64_t(x1 - 1)));
  const ColumnTable columns(across, 4, x0, x1);
  const size_t len = (c1 - c0) * 4;
  Aligned<uint16_t> acc((c1 - c0 + size_t(columns.taps)) * 4 + 8);
  const Kernels kernels = ChooseKernels(4);
  if (down.most > kWideRows) {
    // Many rows to one: their weights in 65536ths, the sums in 32 bits, brought to the
    // column pass's 256ths at the end (in 256ths each weight would be off by up to half
    // of its own size).
    const Taps fine(src.height(), size.h, kColumnOne);
    Aligned<uint32_t> wide(len);
    for (int32_t t = part.y; t < part.Bottom(); ++t) {
      for (int k = 0; k < fine.Count(t); ++k) {
        const unsigned char* r = src.constScanLine(int(fine.first[size_t(t)]) + k) + c0 * 4;
        kernels.addWide(wide.data, r, fine.weight[fine.offset[size_t(t)] + size_t(k)], len, k == 0);
      }
      kernels.narrow(acc.data, wide.data, len);
      kernels.Spread(row(t), part.w, acc.data, columns);
    }
    return;
  }
  const unsigned char* rows[kMaxRows];
  for (int32_t t = part.y; t < part.Bottom(); ++t) {
    const int first = int(down.first[size_t(t)]), n = down.Count(t);
    const uint32_t* weights = &down.weight[down.offset[size_t(t)]];
    for (int i = 0; i < n; i += kMaxRows) {
      const int m = std::min(kMaxRows, n - i);
      for (int j = 0; j < m; ++j) rows[j] = src.constScanLine(first + i + j) + c0 * 4;
      kernels.addRows(acc.data, rows, weights + i, m, len, i == 0);
    }
    kernels.Spread(row(t), part.w, acc.data, columns);
  }
}

void DrawAt(const QImage& src, Size size, Surface& out, Point p) {
  const Rect r = Rect{p.x, p.y, size.w, size.h}.Intersect(out.bounds());
  if (r.Empty()) return;
  ScalePart(src, size, {r.x - p.x, r.y - p.y, r.w, r.h},
            [&](int32_t t) { return out.MutableRow(p.y + t) + r.x; });
  out.Touch(r);
}

}  // namespace

void AreaScaleInto(const QImage& src, Size size, Surface& out, std::span<const Point> at) {
  if (at.empty()) return;
  // Later copies lie over earlier ones. The last is averaged; where it lies whole
  // within out, the parts of the others it and those after them leave showing are
  // copied from it (the corner zooms' four copies cost one), else each is averaged.
  constexpr size_t kMostCopies = 8;
  const Point last = at.back();
  const Rect top{last.x, last.y, size.w, size.h};
  if (top.Intersect(out.bounds()) != top || at.size() > kMostCopies) {
    for (const Point& p : at) DrawAt(src, size, out, p);
    return;
  }
  DrawAt(src, size, out, last);
  for (size_t j = 0; j + 1 < at.size(); ++j) {
    const Point p = at[j];
    const Rect r = Rect{p.x, p.y, size.w, size.h}.Intersect(out.bounds());
    if (r.Empty()) continue;
    for (int32_t y = r.y; y < r.Bottom(); ++y) {
      // The spans of this row that the later copies cover, in order.
      std::pair<int32_t, int32_t> covered[kMostCopies];
      size_t n = 0;
      for (size_t k = j + 1; k < at.size(); ++k) {
        const Rect c = Rect{at[k].x, at[k].y, size.w, size.h}.Intersect({r.x, y, r.w, 1});
        if (c.Empty()) continue;
        size_t i = n++;  // kept in order of their left edge
        for (; i > 0 && covered[i - 1].first > c.x; --i) covered[i] = covered[i - 1];
        covered[i] = {c.x, c.Right()};
      }
      uint32_t* line = out.MutableRow(y);
      const uint32_t* from = out.Row(y - p.y + last.y) + (last.x - p.x);
      int32_t x = r.x;
      for (size_t i = 0; i <= n; ++i) {
        const int32_t end = i < n ? covered[i].first : r.Right();
        if (end > x) std::memcpy(line + x, from + x, size_t(end - x) * 4);
        if (i < n) x = std::max(x, covered[i].second);
      }
    }
    out.Touch(r);
  }
}

QImage AreaScaled(const QImage& src, Size size) {
  QImage out(size.w, size.h, QImage::Format_RGB32);
  if (out.isNull()) return out;
  ScalePart(src, size, {0, 0, size.w, size.h},
            [&](int32_t t) { return reinterpret_cast<uint32_t*>(out.scanLine(t)); });
  return out;
}

}  // namespace bf::qt

#include "qt/imaging/jpeg_fitted.h"

// jpeglib.h needs the standard types first.
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BF_JPEG_AVX2 1
#endif

namespace bf::qt {

namespace {

// libjpeg reports errors by a jump out of the failing call; the jump lands in the
// small wrappers below, which hold no object with a destructor.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorJump*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (extraneous bytes, a corrupt stretch libjpeg skips) are not failures, as
// with Qt's reader.
void OnMessage(j_common_ptr, int) {}

// Rows read from libjpeg per call at most, and the window of rows held.
constexpr int kReadRows = 8;

struct Decompress {
  Decompress() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.emit_message = OnMessage;
    err.message[0] = '\0';
    jpeg_create_decompress(&cinfo);
  }
  ~Decompress() { jpeg_destroy_decompress(&cinfo); }
  Decompress(const Decompress&) = delete;
  Decompress& operator=(const Decompress&) = delete;

  jpeg_decompress_struct cinfo{};
  ErrorJump err{};
};

bool ReadHeader(Decompress& d, const QByteArray& bytes) {
  if (setjmp(d.err.jump)) return false;
  jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  return jpeg_read_header(&d.cinfo, TRUE) == JPEG_HEADER_OK;
}

// The smallest of the scales libjpeg-turbo decodes with SIMD code (8/8, 4/8, 2/8, 1/8)
// whose picture covers want: its 3/8, 5/8, 6/8 and 7/8 IDCTs are plain C, slower than
// a SIMD scale above them and the averaging-down together. A picture of exactly want
// comes as BGRX (RGB32 in memory), one to average down as BGR, a quarter fewer bytes.
bool Start(Decompress& d, QSize want) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  c.scale_denom = 8;
  for (unsigned m : {1u, 2u, 4u, 8u}) {
    c.scale_num = m;
    jpeg_calc_output_dimensions(&c);
    if (int(c.output_width) >= want.width() && int(c.output_height) >= want.height()) break;
  }
  const bool exact = int(c.output_width) == want.width() && int(c.output_height) == want.height();
  c.out_color_space = exact ? JCS_EXT_BGRX : JCS_EXT_BGR;
  return jpeg_start_decompress(&c) != 0;
}

// Up to n rows; the count read, or -1 on an error.
int ReadRows(Decompress& d, JSAMPROW* rows, int n) {
  if (setjmp(d.err.jump)) return -1;
  return int(jpeg_read_scanlines(&d.cinfo, rows, JDIMENSION(n)));
}

bool Finish(Decompress& d) {
  if (setjmp(d.err.jump)) return false;
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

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

  Taps(int64_t from, int64_t to, int64_t one) {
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
  int Count(int64_t t) const { return int(offset[size_t(t) + 1] - offset[size_t(t)]); }
};

// A target row's source rows weigh in 256ths, so that a channel's weighted sum fits 16
// bits (255 * 256) and a SIMD register holds eight of them; its columns weigh in
// 65536ths (each at most 65535), taken as (sum * weight) >> 16, which keeps the sums
// in 16 bits to the end.
constexpr int64_t kRowOne = 256;
constexpr int64_t kColumnOne = 65536;

// acc[i] (= when fresh, += otherwise) the rows' bytes at i times their weights, for i
// in [0, len), len a multiple of 16. Three versions of the same sums: plain C++, SSE2
// (which every x86-64 has) and AVX2, where the processor has it.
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

#if defined(__SSE2__)
void AddRowsSse2(uint16_t* acc, const unsigned char* const* rows, const uint32_t* weights, int n, size_t len,
                 bool fresh) {
  __m128i w[kReadRows];
  for (int k = 0; k < n; ++k) w[k] = _mm_set1_epi16(short(weights[k]));
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < len; i += 16) {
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
}
#endif

#if defined(BF_JPEG_AVX2)
// Sixteen channels a step, widened from bytes as they load.
__attribute__((target("avx2"))) void AddRowsAvx2(uint16_t* acc, const unsigned char* const* rows,
                                                 const uint32_t* weights, int n, size_t len, bool fresh) {
  __m256i w[kReadRows];
  for (int k = 0; k < n; ++k) w[k] = _mm256_set1_epi16(short(weights[k]));
  for (size_t i = 0; i < len; i += 16) {
    __m256i sum = fresh ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
    for (int k = 0; k < n; ++k) {
      const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i)));
      sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(v, w[k]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), sum);
  }
}
#endif

// The column weights laid out for the row pass: target pixels in pairs, for each pair
// its taps in order, for each tap the two pixels' weights as four lanes each, the three
// channels' and a 0 (which also drops the next pixel's first channel read with them).
// A target pixel with fewer taps than the most has weight 0 for the rest, and an odd
// last pixel a twin of weight 0.
struct ColumnTable {
  std::vector<uint32_t> at;      // per target pixel (an even count): where its first tap's channels are
  std::vector<uint16_t> weight;  // 8 per pair and tap
  int taps = 0;

  explicit ColumnTable(const Taps& t) : taps(t.most) {
    const size_t n = t.first.size(), pairs = (n + 1) / 2;
    at.assign(pairs * 2, 0);
    weight.assign(pairs * size_t(taps) * 8, 0);
    for (size_t x = 0; x < n; ++x) {
      at[x] = t.first[x] * 3;
      for (int k = 0; k < t.Count(int64_t(x)); ++k) {
        const uint16_t w = uint16_t(std::min<uint32_t>(t.weight[t.offset[x] + size_t(k)], 0xFFFF));
        std::fill_n(&weight[((x / 2) * size_t(taps) + size_t(k)) * 8 + (x % 2) * 4], 3, w);
      }
    }
  }
};

// Half of the last 8 bits, and what the taps' >> 16 dropped, half a unit each on average.
constexpr uint32_t Rounding(int taps) { return 128 + uint32_t(taps) / 2; }

// One target row from the rows' sums (three channels a pixel): each pixel the columns
// it covers, by weight, rounded to 8 bits and opaque. acc holds (first + taps) pixels
// and one lane past any first. Plain C++ and SSE2, the same sums.
template <int kTaps>
void SpreadColumnsPlain(uint32_t* line, int64_t width, const uint16_t* acc, const ColumnTable& table, int taps) {
  if constexpr (kTaps > 0) taps = kTaps;
  const uint16_t* w = table.weight.data();
  for (int64_t x = 0; x < width; x += 2, w += size_t(taps) * 8) {
    for (int64_t p = 0; p < 2 && x + p < width; ++p) {
      const uint16_t* a = acc + table.at[size_t(x + p)];
      uint32_t px = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) sum += (uint32_t(a[3 * k + c]) * w[k * 8 + p * 4 + c]) >> 16;
        px |= std::min<uint32_t>((sum + Rounding(taps)) >> 8, 255) << (8 * c);
      }
      line[x + p] = px;
    }
  }
}

#if defined(__SSE2__)
template <int kTaps>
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
      const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 3 * k)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 3 * k)));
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

// The versions one decode uses.
struct Kernels {
  using AddRowsFn = void (*)(uint16_t*, const unsigned char* const*, const uint32_t*, int, size_t, bool);
  using SpreadFn = void (*)(uint32_t*, int64_t, const uint16_t*, const ColumnTable&, int);
  AddRowsFn addRows = AddRowsPlain;
  SpreadFn spread[3] = {SpreadColumnsPlain<0>, SpreadColumnsPlain<2>, SpreadColumnsPlain<3>};  // any, 2, 3 taps

  void Spread(uint32_t* line, int64_t width, const uint16_t* acc, const ColumnTable& table) const {
    spread[table.taps == 2 ? 1 : table.taps == 3 ? 2 : 0](line, width, acc, table, table.taps);
  }
};

std::atomic<JpegSimd> simdLimit{JpegSimd::kWidest};

Kernels ChooseKernels() {
  Kernels k;
  const JpegSimd limit = simdLimit.load(std::memory_order_relaxed);
  if (limit == JpegSimd::kNone) return k;
#if defined(__SSE2__)
  k.addRows = AddRowsSse2;
  k.spread[0] = SpreadColumnsSse2<0>, k.spread[1] = SpreadColumnsSse2<2>, k.spread[2] = SpreadColumnsSse2<3>;
#endif
#if defined(BF_JPEG_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && limit == JpegSimd::kWidest) k.addRows = AddRowsAvx2;
#endif
  return k;
}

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

}  // namespace

void LimitJpegFittedSimd(JpegSimd limit) { simdLimit.store(limit, std::memory_order_relaxed); }

QImage DecodeJpegFitted(const QByteArray& bytes, QSize size, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return QImage();
  };
  Decompress d;
  if (!ReadHeader(d, bytes)) return fail(std::string("cannot read the JPEG header: ") + d.err.message);
  const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
  if (space == JCS_CMYK || space == JCS_YCCK) return fail("a CMYK JPEG");
  if (size.isEmpty() || size.width() > int(d.cinfo.image_width) || size.height() > int(d.cinfo.image_height))
    return fail("not a reduced size");
  if (!Start(d, size)) return fail(std::string("cannot decode: ") + d.err.message);
  const int64_t sw = d.cinfo.output_width, sh = d.cinfo.output_height;
  const int64_t ow = size.width(), oh = size.height();
  const bool exact = sw == ow && sh == oh;
  if (sw < ow || sh < oh || d.cinfo.output_components != (exact ? 4 : 3)) return fail("no scale covers the size");

  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return fail("out of memory");
  const auto decodeError = [&] { return fail(std::string("cannot decode: ") + d.err.message); };
  if (exact) {
    for (int y = 0; y < oh;) {
      JSAMPROW rows[kReadRows];
      const int n = int(std::min<int64_t>(kReadRows, oh - y));
      for (int k = 0; k < n; ++k) rows[k] = out.scanLine(y + k);
      const int got = ReadRows(d, rows, n);
      if (got <= 0) return decodeError();
      y += got;
    }
    if (!Finish(d)) return decodeError();
    return out;
  }

  // Rows arrive a few at a time; each target row is its source rows' weighted sum
  // (vertical first: a source row is one straight run of SIMD lanes), and then its
  // columns spread over the target pixels.
  const Taps down(sh, oh, kRowOne);
  const ColumnTable columns(Taps(sw, ow, kColumnOne));
  const size_t rowBytes = (size_t(sw) * 3 + 15) / 16 * 16;
  // The rows start 8 bytes past a 16-byte boundary: libjpeg-turbo writes rows that are
  // aligned with non-temporal stores, past the cache, and these are read again at once.
  Aligned<unsigned char> window(rowBytes * kReadRows + 8);
  Aligned<uint16_t> acc(std::max(rowBytes, size_t(sw + columns.taps) * 3 + 1));
  JSAMPROW slot[kReadRows];
  for (int k = 0; k < kReadRows; ++k) slot[k] = window.data + 8 + rowBytes * size_t(k);
  const Kernels kernels = ChooseKernels();
  int64_t base = 0, held = 0;  // the rows read last: [base, base + held)

  for (int64_t t = 0; t < oh; ++t) {
    const int64_t first = down.first[size_t(t)], last = first + down.Count(t) - 1;
    const uint32_t* weights = &down.weight[down.offset[size_t(t)]];
    bool fresh = true;
    for (int64_t s = first; s <= last;) {
      if (s >= base + held) {  // every row before s is in the sums already
        base = s, held = 0;
        while (held < kReadRows && base + held < sh) {
          const int got = ReadRows(d, slot + held, int(std::min<int64_t>(kReadRows - held, sh - base - held)));
          if (got <= 0) return decodeError();
          held += got;
        }
        if (held == 0) return fail("the decoder returned too few rows");
      }
      const int64_t end = std::min(last + 1, base + held);
      kernels.addRows(acc.data, slot + (s - base), weights + (s - first), int(end - s), rowBytes, fresh);
      fresh = false;
      s = end;
    }
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(int(t)));
    kernels.Spread(line, ow, acc.data, columns);
  }
  if (!Finish(d)) return decodeError();
  return out;
}

}  // namespace bf::qt

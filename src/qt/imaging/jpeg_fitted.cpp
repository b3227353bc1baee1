#include "qt/imaging/jpeg_fitted.h"

// jpeglib.h needs the standard types first.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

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

// The smallest M/8 scale whose picture covers want, as BGRA (RGB32 in memory).
bool Start(Decompress& d, QSize want) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& c = d.cinfo;
  c.out_color_space = JCS_EXT_BGRA;
  c.scale_denom = 8;
  for (unsigned m = 1; m <= 8; ++m) {
    c.scale_num = m;
    jpeg_calc_output_dimensions(&c);
    if (int(c.output_width) >= want.width() && int(c.output_height) >= want.height()) break;
  }
  return jpeg_start_decompress(&c) != 0;
}

bool ReadRow(Decompress& d, JSAMPROW row) {
  if (setjmp(d.err.jump)) return false;
  return jpeg_read_scanlines(&d.cinfo, &row, 1) == 1;
}

bool Finish(Decompress& d) {
  if (setjmp(d.err.jump)) return false;
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// How source pixels [0, from) spread over target pixels [0, to), to <= from: target
// pixel t covers source units [t * from, (t + 1) * from) where source pixel s spans
// [s * to, (s + 1) * to); each gets the source pixels it overlaps with their overlap
// as weight, and the weights of one target pixel add up to from.
struct Spread {
  std::vector<uint32_t> first;   // per target pixel: index of its first (source, weight)
  std::vector<uint32_t> source;
  std::vector<uint32_t> weight;

  Spread(int64_t from, int64_t to) {
    first.reserve(size_t(to) + 1);
    for (int64_t t = 0; t < to; ++t) {
      first.push_back(uint32_t(source.size()));
      const int64_t lo = t * from, hi = (t + 1) * from;
      for (int64_t s = lo / to; s * to < hi; ++s) {
        const int64_t a = std::max(lo, s * to), b = std::min(hi, (s + 1) * to);
        if (b > a) {
          source.push_back(uint32_t(s));
          weight.push_back(uint32_t(b - a));
        }
      }
    }
    first.push_back(uint32_t(source.size()));
  }
};

}  // namespace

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
  if (sw < ow || sh < oh || d.cinfo.output_components != 4) return fail("no scale covers the size");

  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return fail("out of memory");
  std::vector<unsigned char> row(size_t(sw) * 4);
  if (sw == ow && sh == oh) {
    for (int y = 0; y < oh; ++y)
      if (!ReadRow(d, out.scanLine(y))) return fail(std::string("cannot decode: ") + d.err.message);
    if (!Finish(d)) return fail(std::string("cannot decode: ") + d.err.message);
    return out;
  }

  // Columns once per source row into sums, rows into the target row they fall in
  // (a source row meets at most two target rows, the target rows being the taller).
  const Spread across(sw, ow);
  std::vector<uint32_t> sums(size_t(ow) * 3);
  std::vector<uint64_t> acc(size_t(ow) * 3 * 2, 0);
  const double norm = 1.0 / double(sw * sh);
  int64_t target = 0;
  auto writeRow = [&](uint64_t* a) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(int(target)));
    for (int64_t x = 0; x < ow; ++x) {
      const auto v = [&](int c) { return uint32_t(double(a[x * 3 + c]) * norm + 0.5); };
      line[x] = 0xFF000000u | v(2) << 16 | v(1) << 8 | v(0);
    }
    std::fill_n(a, size_t(ow) * 3, 0);
    ++target;
  };
  uint64_t* now = acc.data();
  uint64_t* next = acc.data() + ow * 3;
  for (int64_t s = 0; s < sh; ++s) {
    if (!ReadRow(d, row.data())) return fail(std::string("cannot decode: ") + d.err.message);
    for (int64_t x = 0; x < ow; ++x) {
      uint32_t b = 0, g = 0, r = 0;
      for (uint32_t k = across.first[size_t(x)]; k < across.first[size_t(x) + 1]; ++k) {
        const unsigned char* p = row.data() + size_t(across.source[k]) * 4;
        const uint32_t w = across.weight[k];
        b += p[0] * w;
        g += p[1] * w;
        r += p[2] * w;
      }
      sums[size_t(x) * 3] = b;
      sums[size_t(x) * 3 + 1] = g;
      sums[size_t(x) * 3 + 2] = r;
    }
    // Source row s spans [s * oh, (s + 1) * oh); target row t spans [t * sh, (t + 1) * sh).
    const int64_t lo = s * oh, hi = (s + 1) * oh, end = (target + 1) * sh;
    const uint64_t here = uint64_t(std::min(hi, end) - lo), beyond = uint64_t(hi - std::min(hi, end));
    for (size_t i = 0; i < sums.size(); ++i) {
      now[i] += uint64_t(sums[i]) * here;
      if (beyond) next[i] += uint64_t(sums[i]) * beyond;
    }
    if (hi >= end && target < oh) {
      writeRow(now);
      std::swap(now, next);
    }
  }
  if (!Finish(d)) return fail(std::string("cannot decode: ") + d.err.message);
  if (target != oh) return fail("the decoder returned too few rows");
  return out;
}

}  // namespace bf::qt

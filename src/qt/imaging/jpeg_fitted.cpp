#include "qt/imaging/jpeg_fitted.h"

// jpeglib.h needs the standard types first.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "qt/imaging/area_scale.h"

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
constexpr int kReadRows = area::kMaxRows;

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

}  // namespace

void LimitJpegFittedSimd(JpegSimd limit) { LimitAreaSimd(limit); }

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
  using namespace area;
  const Taps down(sh, oh, kRowOne);
  const ColumnTable columns(Taps(sw, ow, kColumnOne), 3, 0, size_t(ow));
  const size_t rowBytes = (size_t(sw) * 3 + 15) / 16 * 16;
  // The rows start 8 bytes past a 16-byte boundary: libjpeg-turbo writes rows that are
  // aligned with non-temporal stores, past the cache, and these are read again at once.
  Aligned<unsigned char> window(rowBytes * kReadRows + 8);
  Aligned<uint16_t> acc(std::max(rowBytes, size_t(sw + columns.taps) * 3 + 1));
  JSAMPROW slot[kReadRows];
  for (int k = 0; k < kReadRows; ++k) slot[k] = window.data + 8 + rowBytes * size_t(k);
  const Kernels kernels = ChooseKernels(3);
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

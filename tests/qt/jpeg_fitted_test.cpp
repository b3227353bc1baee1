// The fitted JPEG decode against a plain area average, in doubles, of what libjpeg
// decodes: of the same file at the scale the fitted decode reads it at (which shows the
// averaging itself, so the bound is tight), and of the full-size decode (which shows
// that reading at a reduced scale keeps the look). Photos made here: colour fields with
// sharp edges, fine stripes and noise, where a weight wrong by a little shows.
#include "qt/imaging/jpeg_fitted.h"

#include <gtest/gtest.h>

#include "support/area_average.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace bf::qt {
namespace {

QByteArray Encode(const QImage& img, bool progressive) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "jpeg");
  w.setQuality(92);
  w.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
  return bytes;
}

struct Jump {
  jpeg_error_mgr mgr;
  std::jmp_buf at;
};
void Jumped(j_common_ptr c) { std::longjmp(reinterpret_cast<Jump*>(c->err)->at, 1); }

// libjpeg's own decode at scale m/8, as RGB32; null on an error.
QImage DecodeAt(const QByteArray& bytes, unsigned m) {
  jpeg_decompress_struct c{};
  Jump err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Jumped;
  jpeg_create_decompress(&c);
  QImage img;
  if (setjmp(err.at) == 0) {
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    c.scale_num = m;
    c.scale_denom = 8;
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    img = QImage(int(c.output_width), int(c.output_height), QImage::Format_RGB32);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = img.scanLine(int(c.output_scanline));
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
  } else {
    img = QImage();
  }
  jpeg_destroy_decompress(&c);
  return img;
}

using bf::test::AreaAverage;
using bf::test::Card;
using bf::test::TestCard;
using bf::test::Compare;
using bf::test::Diff;

// The scale libjpeg-turbo has SIMD code for that the fitted decode reads at.
unsigned ScaleFor(QSize file, QSize want) {
  for (unsigned m : {1u, 2u, 4u, 8u})
    if ((file.width() * int(m) + 7) / 8 >= want.width() && (file.height() * int(m) + 7) / 8 >= want.height()) return m;
  return 8;
}

struct Photo {
  std::string name;
  QByteArray bytes;
  bool fine;
};

class JpegFittedTest : public ::testing::Test {
 protected:
  static constexpr int kW = 403, kH = 301;  // neither a multiple of 8 nor of 16
  static void SetUpTestSuite() {
    photos = new std::vector<Photo>;
    for (bool fine : {false, true}) {
      const QImage card = TestCard(kW, kH, fine ? Card::kFine : Card::kPhoto);
      const std::string kind = fine ? " fine" : " photo";
      photos->push_back({"baseline" + kind, Encode(card, false), fine});
      photos->push_back({"progressive" + kind, Encode(card, true), fine});
      photos->push_back({"greyscale" + kind, Encode(card.convertToFormat(QImage::Format_Grayscale8), false), fine});
    }
  }
  static void TearDownTestSuite() { delete photos; }
  static std::vector<Photo>* photos;
};
std::vector<Photo>* JpegFittedTest::photos = nullptr;

TEST_F(JpegFittedTest, EverySizeIsTheAreaAverageOfTheDecodedPicture) {
  // The 1/2, 1/4 and 1/8 scales give 202 x 151, 101 x 76 and 51 x 38.
  const QSize sizes[] = {
      {202, 151},  // exactly the half scale: no averaging
      {51, 38},    // exactly the eighth
      {203, 151},  // one over the half: from the full size, just under 2:1
      {201, 150},  // one under: from the half, just over 1:1
      {200, 120},  // from the half, only the height averaged unevenly
      {202, 100},  // from the half, the width as it is
      {102, 77},   // just over a quarter: from the half, just under 2:1
      {100, 75},   // just under: from the quarter
      {52, 39},    // just over an eighth: from the quarter
      {50, 37},    // just under: from the eighth
      {333, 249},  // odd, from the full size
      {401, 300},  // nearly the full size
      {403, 301},  // the full size itself
      {1, 301},    // one pixel wide
      {403, 1},    // one pixel high
      {1, 1},
      {7, 5},      // far below the eighth: many source pixels to one
      {3, 200},    // very narrow
  };
  for (const Photo& photo : *photos) {
    const QImage full = DecodeAt(photo.bytes, 8);
    ASSERT_EQ(full.size(), QSize(kW, kH));
    for (QSize size : sizes) {
      SCOPED_TRACE(photo.name + " to " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      std::string error;
      const QImage fitted = DecodeJpegFitted(photo.bytes, size, &error);
      ASSERT_FALSE(fitted.isNull()) << error;
      ASSERT_EQ(fitted.size(), size);
      EXPECT_EQ(fitted.format(), QImage::Format_RGB32);
      // The widest SIMD code the processor has, SSE2's and plain C++ do the same sums.
      for (JpegSimd limit : {JpegSimd::kSse2, JpegSimd::kNone}) {
        LimitJpegFittedSimd(limit);
        const QImage other = DecodeJpegFitted(photo.bytes, size, &error);
        LimitJpegFittedSimd(JpegSimd::kWidest);
        EXPECT_TRUE(other == fitted) << (limit == JpegSimd::kSse2 ? "SSE2" : "plain C++");
      }

      // The averaging: within rounding of the exact mean (its fixed-point weights).
      const unsigned m = ScaleFor(QSize(kW, kH), size);
      const QImage scaled = DecodeAt(photo.bytes, m);
      const Diff own = Compare(fitted, AreaAverage(scaled, size.width(), size.height()));
      EXPECT_TRUE(own.opaque);
      EXPECT_LE(own.max, 2) << "at " << m << "/8";
      EXPECT_LT(own.mean, 0.3) << "at " << m << "/8";

      // The look: near the area average of the full-size decode, within what a full
      // decode and a reduced one may differ by elsewhere (libjpeg's reduced scales are
      // not exact averages of the full one, least of all at hard edges).
      if (photo.fine) continue;
      const Diff look = Compare(fitted, AreaAverage(full, size.width(), size.height()));
      EXPECT_LE(look.max, 48) << "at " << m << "/8";
      EXPECT_LT(look.mean, 2.0) << "at " << m << "/8";
    }
  }
}

TEST_F(JpegFittedTest, SizesItCannotMakeFailWithAReason) {
  const QByteArray& bytes = photos->front().bytes;
  for (QSize size : {QSize(0, 10), QSize(10, 0), QSize(404, 301), QSize(403, 302)}) {
    std::string error;
    EXPECT_TRUE(DecodeJpegFitted(bytes, size, &error).isNull()) << size.width() << "x" << size.height();
    EXPECT_FALSE(error.empty());
  }
  // Cut short inside the scans: libjpeg's warning is no failure, but the rows it never
  // gets are no crash either, whatever scale.
  const QByteArray cut = bytes.left(bytes.size() / 2);
  for (QSize size : {QSize(403, 301), QSize(333, 249), QSize(7, 5)}) {
    std::string error;
    const QImage img = DecodeJpegFitted(cut, size, &error);
    if (!img.isNull()) {
      EXPECT_EQ(img.size(), size);
    }
  }
  std::string error;
  EXPECT_TRUE(DecodeJpegFitted(QByteArray("not a jpeg"), QSize(10, 10), &error).isNull());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace bf::qt

// A JPEG decoded straight to the size it is shown at. libjpeg reads the file at the
// smallest of the scales it has SIMD code for (8/8, 4/8, 2/8, 1/8) whose picture still
// covers that size (a 24 MP photo in full for a 4K screen, at half size for 1080p),
// and its rows and columns are averaged down as they arrive, each output pixel the
// mean of the area it covers. The
// memory is the result and a few rows, not a full-size picture beside it: at 4K a
// 24 MP photo costs 33 MB instead of 130.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>

#include "qt/imaging/area_scale.h"

namespace bf::qt {

// The JPEG in bytes as an opaque RGB32 picture of exactly size (in the file's stored
// orientation, at most the file's size). A null image when libjpeg cannot give the
// colours as RGB (a CMYK file) or the data is damaged; error then says why.
QImage DecodeJpegFitted(const QByteArray& bytes, QSize size, std::string* error);

// The averaging-down's SIMD code (area_scale.h), limited for the tests.
using JpegSimd = AreaSimd;
void LimitJpegFittedSimd(JpegSimd limit);

}  // namespace bf::qt

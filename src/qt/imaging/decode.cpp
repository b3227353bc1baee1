#include "qt/imaging/decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSysInfo>
#include <QTransform>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "formats/bmp_scan.h"
#include "formats/bmp_writer.h"
#include "formats/decode_budget.h"
#include "formats/gif_scan.h"
#include "formats/jpeg_scan.h"
#include "formats/picture_kind.h"
#include "formats/picture_names.h"
#include "formats/png_scan.h"
#include "formats/tiff_scan.h"
#include "formats/webp_scan.h"
#include "qt/imaging/jpeg_fitted.h"

#include <png.h>

namespace bf::qt {

namespace {

// ---------------------------------------------------------------------------------------
// Between Qt's types and the scanners' plain ones.

Bytes BytesOf(const QByteArray& b) { return {reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size())}; }

PictureSize SizeOf(QSize s) { return {s.width(), s.height()}; }
QSize QSizeOf(PictureSize s) { return {s.w, s.h}; }

// A file the decoder reads from, for the TIFF directory scan (the file is not held).
class DeviceSource : public ByteSource {
 public:
  explicit DeviceSource(QIODevice& device) : device_(device) {}
  uint64_t Size() const override { return uint64_t(std::max<qint64>(device_.size(), 0)); }
  std::vector<uint8_t> Read(uint64_t offset, size_t n) override {
    if (offset >= Size() || !device_.seek(qint64(offset))) return {};
    const QByteArray b = device_.read(qint64(std::min<uint64_t>(n, Size() - offset)));
    return {b.begin(), b.end()};
  }

 private:
  QIODevice& device_;
};

bool IsPalette(QImage::Format f) {
  return f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8;
}

// What the decoder will make, for the budget; a decoder that makes its own picture
// (GIF) is taken as 32 bits with alpha.
DecoderPicture DecoderPictureOf(QImage::Format f) {
  if (f == QImage::Format_Invalid) f = QImage::Format_ARGB32;
  DecoderPicture p;
  p.bitsPerPixel = QImage::toPixelFormat(f).bitsPerPixel();
  p.palette = IsPalette(f);
  p.rgb32 = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
  return p;
}

// ---------------------------------------------------------------------------------------
// PNGs of 16 bits a channel: Qt's reader makes 64-bit pixels of them, twice the RGB32
// result, which a photo of 24 megapixels cannot afford. libpng scales each sample to 8
// bits as it reads (rounded, as Qt's conversion would), straight into 32-bit BGRA rows.

bool IsDeep(QImage::Format f) {
  return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
         f == QImage::Format_RGBA64_Premultiplied || f == QImage::Format_Grayscale16;
}

struct PngSource {
  const uchar* data;
  size_t size, at;
};

void PngReadBytes(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->size - src->at < n) png_error(png, "file cut short");
  std::memcpy(out, src->data + src->at, n);
  src->at += n;
}

void PngFailed(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void PngWarned(png_structp, png_const_charp) {}

// Decodes into rows (h of them, 4 * w bytes each, ARGB32 in memory order). Nothing here
// owns memory across the jump but libpng's own structures, which are freed either way.
bool ReadPngRows(const uchar* data, size_t size, png_bytepp rows, png_uint_32 w, png_uint_32 h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngReadBytes);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != w || png_get_image_height(png, info) != h) png_error(png, "size");
  const int type = png_get_color_type(png, info);
  png_set_scale_16(png);
  png_set_expand(png);  // palettes, low-depth grey and a transparent colour
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    if (alpha) png_set_swap_alpha(png);
    else png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "row size");
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The picture as ARGB32 (not premultiplied), or null.
QImage DecodeDeepPng(const QByteArray& bytes, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  if (img.isNull()) return img;
  std::vector<png_bytep> rows(size_t(size.height()));
  for (int y = 0; y < size.height(); ++y) rows[size_t(y)] = img.scanLine(y);
  if (!ReadPngRows(reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()), rows.data(),
                   png_uint_32(size.width()), png_uint_32(size.height())))
    return QImage();
  return img;
}

// The turn and mirroring a reader with auto-transform applies, on a decoded picture.
QImage Transformed(QImage img, QImageIOHandler::Transformations transformation) {
  const int t = int(transformation);
  if (t == QImageIOHandler::TransformationRotate270) return img.transformed(QTransform().rotate(270));
  if (t == QImageIOHandler::TransformationNone) return img;
  if (t & QImageIOHandler::TransformationRotate180)
    img = std::move(img).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
  if (t & QImageIOHandler::TransformationRotate90) img = img.transformed(QTransform().rotate(90));
  return img;
}

// The turn and mirroring a JPEG's EXIF orientation asks for, read as Qt's reader reads
// it (the first APP1 segment, when it is EXIF; the tag in any of the first ten
// directories, a short of 1 to 8): Qt's reader is not needed to learn it, and it loads
// every image plugin there is on its first use.
QImageIOHandler::Transformations JpegTransformation(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  const size_t size = size_t(bytes.size());
  const uchar* exif = nullptr;
  size_t n = 0;
  for (size_t at = 2; at + 4 <= size;) {
    if (b[at] != jpeg::kMarkerLead) break;
    const uint8_t m = b[at + 1];
    if (m == jpeg::kFill) {
      ++at;
      continue;
    }
    if (m == jpeg::kSos || m == jpeg::kEoi) break;
    if (jpeg::StandsAlone(m)) {
      at += 2;
      continue;
    }
    const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
    if (len < 2 || at + 2 + len > size) break;
    if (m == 0xE1) {  // APP1
      if (len - 2 >= 6 && std::memcmp(b + at + 4, "Exif\0\0", 6) == 0) {
        exif = b + at + 10;
        n = len - 8;
      }
      break;
    }
    at += 2 + len;
  }
  if (!exif || n < 8) return QImageIOHandler::TransformationNone;
  const bool little = exif[0] == 'I' && exif[1] == 'I';
  if (!little && !(exif[0] == 'M' && exif[1] == 'M')) return QImageIOHandler::TransformationNone;
  const auto u16 = [&](size_t at) {
    return uint32_t(little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1]);
  };
  const auto u32 = [&](size_t at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 0x2A) return QImageIOHandler::TransformationNone;
  constexpr int kMaxDirectories = 10;
  constexpr uint32_t kOrientationTag = 0x0112, kShort = 3;
  size_t read = 8;  // only forward
  uint32_t offset = u32(4);
  for (int d = 0; d < kMaxDirectories; ++d) {
    if (offset < read || size_t(offset) + 2 > n) break;
    const uint32_t entries = u16(offset);
    size_t e = size_t(offset) + 2;
    for (uint32_t i = 0; i < entries; ++i, e += 12) {
      if (e + 12 > n) return QImageIOHandler::TransformationNone;
      if (u16(e) != kOrientationTag) continue;
      const uint32_t v = u16(e + 8);
      if (u16(e + 2) != kShort || u32(e + 4) != 1 || v < 1 || v > 8) return QImageIOHandler::TransformationNone;
      static constexpr QImageIOHandler::Transformations kTurns[8] = {
          QImageIOHandler::TransformationNone,          QImageIOHandler::TransformationMirror,
          QImageIOHandler::TransformationRotate180,     QImageIOHandler::TransformationFlip,
          QImageIOHandler::TransformationFlipAndRotate90, QImageIOHandler::TransformationRotate90,
          QImageIOHandler::TransformationMirrorAndRotate90, QImageIOHandler::TransformationRotate270};
      return kTurns[v - 1];
    }
    if (e + 4 > n) break;
    read = e + 4;
    offset = u32(e);
    if (offset == 0) break;
  }
  return QImageIOHandler::TransformationNone;
}

// ---------------------------------------------------------------------------------------
// The steps of one decode.

// The depth the file itself has, as the decoder saw it.
int32_t TiffDepth(QImage::Format f, int32_t fallback) {
  switch (f) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 8;
    case QImage::Format_Grayscale16: return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888: return 24;
    case QImage::Format_RGBX64: return 48;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return 64;
    default: return fallback;
  }
}

// 32-bit pixels with their alpha set.
void MakeOpaque(QImage& img) {
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) row[x] |= 0xFF000000u;
  }
}

// Opaque RGB32; transparent parts come out over black, the saver's background. Formats
// of 32 bits and more convert in place (Qt's in-place conversions need the pixels
// unshared, so the decoder must have let go of them).
QImage ToOpaqueRgb32(QImage img) {
  const QImage::Format f = img.format();
  if (f == QImage::Format_RGB32) return img;
  const bool alpha = img.hasAlphaChannel();
  const QImage::Format to = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (f != QImage::Format_ARGB32) {
    if (img.depth() >= 32)
      img.convertTo(to);
    else
      img = img.convertToFormat(to);
  }
  if (img.isNull() || !alpha) return img;
  if (f == QImage::Format_ARGB32) {
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) row[x] = qPremultiply(row[x]) | 0xFF000000u;
    }
  } else {
    MakeOpaque(img);
  }
  img.reinterpretAsFormat(QImage::Format_RGB32);
  return img;
}

// A picture of the decoder's own size and format, filled so that whatever the decoder
// leaves out has a known value: Qt's BMP, JPEG and TIFF readers decode into the image
// they are given when it already has that size and format, and leave pixels that the
// file does not give as they found them (an RLE bitmap may end or jump at any point).
QImage Prefilled(QSize size, QImage::Format f, uint index) {
  if (f == QImage::Format_Invalid) return QImage();  // the decoder makes its own (GIF)
  QImage img(size, f);
  if (img.isNull()) return img;
  if (IsPalette(f)) {
    img.setColorCount(f == QImage::Format_Indexed8 ? 256 : 2);
    img.fill(index);
  } else {
    img.fill(Qt::black);
  }
  return img;
}

// Black wherever two decodes that differ only in what fills the pixels the file does
// not give disagree: a palette picture prefilled with different indexes, or a GIF with
// another background colour. Before that such a pixel could not be made black, since
// the palette comes with the file. Pictures of 1, 8 or 32 bits per pixel.
void BlackenUnwritten(QImage& rgb, const QImage& a, const QImage& b) {
  const int depth = a.depth();
  const bool lsb = a.format() == QImage::Format_MonoLSB;
  const size_t bytes = depth == 1 ? size_t(rgb.width() + 7) / 8 : size_t(rgb.width()) * size_t(depth / 8);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* ra = a.constScanLine(y);
    const uchar* rb = b.constScanLine(y);
    if (std::memcmp(ra, rb, bytes) == 0) continue;
    auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      bool differ;
      if (depth == 1)
        differ = ((ra[x >> 3] ^ rb[x >> 3]) >> (lsb ? (x & 7) : 7 - (x & 7))) & 1;
      else if (depth == 8)
        differ = ra[x] != rb[x];
      else
        differ = reinterpret_cast<const QRgb*>(ra)[x] != reinterpret_cast<const QRgb*>(rb)[x];
      if (differ) out[x] = 0xFF000000u;
    }
  }
}

// One decode of a file (or of bytes kept from an earlier reduced decode), in the order
// the checks must come: what the file is and whether it is whole, what the decoder
// will make of it, whether that fits the budget and at which scale, then the pixels.
// Qt's decoders return a grey or partial picture from a truncated JPEG, BMP or GIF and
// report success, so those three are checked by the scanners first; libtiff refuses a
// strip cut short, and the TIFF scan one of no bytes or outside the file.
class Decoding {
 public:
  Decoding(const QString& path, QByteArray encoded, Size hint)
      : path_(path), file_(path), encoded_(std::move(encoded)), hint_(hint) {}

  Decoded Run() {
    Decoded out;
    QSize decode;
    QImage first, second;
    if (Open() && ScanHeld() && ReadHeader() && CheckLimits() && ChooseDecodeSize(decode) &&
        DecodePixels(decode, first, second) && Finish(std::move(first), second, decode, out.bmp)) {
      out.ok = true;
    } else {
      out.error = error_;
    }
    return out;
  }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // The file, its kind, a BMP's length checked, the others but TIFF read whole (their
  // scanners need every byte, and the decoder then reads from memory). PNG and WebP are
  // read only under their own names: a ".jpg" that holds a PNG stays a file the saver
  // does not know.
  bool Open() {
    if (!encoded_.isEmpty()) {
      needs_.kind = SniffPicture(BytesOf(encoded_.left(16)));
      return true;
    }
    if (!file_.open(QIODevice::ReadOnly)) return Fail("cannot open: " + file_.errorString().toStdString());
    const qint64 fileSize = file_.size();
    if (fileSize == 0) return Fail("empty file");
    const QByteArray head = file_.peek(64);
    needs_.kind = SniffPicture(BytesOf(head));
    switch (needs_.kind) {
      case PictureKind::kUnknown: return Fail("not a BMP, JPEG, GIF, TIFF, PNG or WebP image");
      case PictureKind::kBmp: {
        const BmpInfo bmp = CheckBmp(BytesOf(head), uint64_t(fileSize));
        if (!bmp.ok) return Fail(bmp.error);
        depth_ = bmp.bpp;
        return true;
      }
      case PictureKind::kPng:
      case PictureKind::kWebp:
        if (PictureKindOfName(path_.toStdString()) != needs_.kind)
          return Fail(std::string("a ") + (needs_.kind == PictureKind::kPng ? "PNG" : "WebP") +
                      " picture under another name");
        [[fallthrough]];
      case PictureKind::kJpeg:
      case PictureKind::kGif:
        if (uint64_t(fileSize) > budget::kMaxReadWhole) return Fail("file too large");
        encoded_ = file_.readAll();
        if (encoded_.size() != fileSize) return Fail("cannot read: " + file_.errorString().toStdString());
        file_.close();
        return true;
      case PictureKind::kTiff:
        needs_.fixedBytes = uint64_t(fileSize);  // libtiff's compressed strip: at most the file
        return true;
    }
    return true;
  }

  // The bytes held: whole, their depth and what they cost besides the picture.
  bool ScanHeld() {
    if (needs_.kind == PictureKind::kJpeg) {
      const JpegInfo j = jpeg_ = ScanJpeg(BytesOf(encoded_));
      if (!j.complete) return Fail("truncated or damaged JPEG file");
      depth_ = j.components == 1 ? 8 : j.components == 4 ? 32 : 24;
      needs_.fixedBytes = j.coefficientBytes;
    } else if (needs_.kind == PictureKind::kGif) {
      const GifInfo g = ScanGif(BytesOf(encoded_));
      if (!g.complete) return Fail("truncated or damaged GIF file");
      depth_ = 8;
      needs_.gifBacking = g.backingPixels;
      needs_.twice = g.otherBackground >= 0;
      if (needs_.twice) {
        otherBackground_ = encoded_;
        otherBackground_[int(gif::kBackgroundIndex)] = char(g.otherBackground);
      }
    } else if (needs_.kind == PictureKind::kPng) {
      const PngInfo p = ScanPng(BytesOf(encoded_));
      if (!p.complete) return Fail("truncated or damaged PNG file");
      depth_ = p.bitsPerPixel;
      needs_.fixedBytes = PngDecoderBytes(p);
    } else if (needs_.kind == PictureKind::kWebp) {
      const WebpInfo w = ScanWebp(BytesOf(encoded_));
      if (!w.complete) return Fail("truncated or damaged WebP file");
      depth_ = w.alpha ? 32 : 24;
      needs_.fixedBytes = WebpDecoderBytes(w, uint64_t(encoded_.size()));
    }
    needs_.fixedBytes += uint64_t(encoded_.size());
    device_ = &file_;
    if (!encoded_.isEmpty()) {
      buffer_.setData(encoded_);
      buffer_.open(QIODevice::ReadOnly);
      device_ = &buffer_;
    }
    return true;
  }

  // What the decoder makes of the header: the stored size, its picture format, and
  // whether it turns the picture afterwards.
  bool ReadHeader() {
    if (needs_.kind == PictureKind::kJpeg && jpeg_.size.w > 0 && jpeg_.size.h > 0) {
      // What Qt's reader would say: the frame's size, grey or 32 bits, the EXIF turn.
      needs_.stored = jpeg_.size;
      format_ = jpeg_.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
      transformation_ = JpegTransformation(encoded_);
    } else {
      QImageReader reader(device_, PictureFormatName(needs_.kind));
      reader.setAutoTransform(true);
      const QSize stored = reader.size();
      if (!stored.isValid() || stored.isEmpty())
        return Fail("cannot read the image header: " + reader.errorString().toStdString());
      needs_.stored = SizeOf(stored);
      format_ = reader.imageFormat();
      transformation_ = reader.transformation();
    }
    deep_ = needs_.kind == PictureKind::kPng && IsDeep(format_);
    needs_.picture = DecoderPictureOf(deep_ ? QImage::Format_ARGB32 : format_);
    needs_.transformed = transformation_ != QImageIOHandler::TransformationNone;
    needs_.turned = transformation_ & QImageIOHandler::TransformationRotate90;
    return true;
  }

  std::string Dims() const { return std::to_string(needs_.stored.w) + " x " + std::to_string(needs_.stored.h); }

  bool CheckLimits() {
    if (needs_.stored.area() > budget::kMaxFilePixels) return Fail("image too large (" + Dims() + ")");
    if (needs_.kind == PictureKind::kTiff) {
      DeviceSource source(*device_);
      needs_.tiff = ScanTiff(source, needs_.stored);
      if (!needs_.tiff.complete) return Fail("truncated or damaged TIFF file");
    }
    return true;
  }

  // The full size, or for a JPEG that the caller wants smaller a reduced DCT scale.
  bool ChooseDecodeSize(QSize& decode) {
    int scale = 1;
    if (needs_.kind == PictureKind::kJpeg && hint_.w > 0 && hint_.h > 0) {
      const PictureSize full = Upright(needs_, needs_.stored);
      const auto [fw, fh] = FitInBox(hint_, {full.w, full.h});
      scale = ChooseJpegScale(needs_, {fw, fh});
      fitted_ = {fw, fh};
    }
    const PictureSize size = ScaledBy(needs_.stored, scale);
    if (!WithinBudget(needs_, size)) return Fail("image too large to decode (" + Dims() + ")");
    // Straight at the fitted size where that is smaller than the file and within the
    // scale the budget allows (which the fitted decode never needs more memory than).
    const PictureSize up = Upright(needs_, size), full = Upright(needs_, needs_.stored);
    if (fitted_.w > up.w || fitted_.h > up.h || (fitted_.w == full.w && fitted_.h == full.h)) fitted_ = {};
    decode = QSizeOf(size);
    return true;
  }

  // One decode into a prefilled picture. The reader is gone before the caller converts,
  // so the pixels are no longer shared with the decoder.
  QImage ReadOnce(QIODevice* device, QSize decode, uint index) {
    if (!device->seek(0)) {
      Fail("cannot read the file again");
      return QImage();
    }
    QImageReader reader(device, PictureFormatName(needs_.kind));
    reader.setAutoTransform(true);
    if (decode != QSizeOf(needs_.stored)) reader.setScaledSize(decode);
    QImage img = Prefilled(decode, format_, index);
    if (format_ != QImage::Format_Invalid && img.isNull()) {
      Fail("out of memory");
      return img;
    }
    if (!reader.read(&img) || img.isNull()) {
      Fail("cannot decode: " + reader.errorString().toStdString());
      return QImage();
    }
    return img;
  }

  // The pixels, and where the file may leave some out, a second decode that fills them
  // differently.
  bool DecodePixels(QSize decode, QImage& img, QImage& second) {
    if (fitted_.w > 0 && DecodeFitted(img)) return true;
    if (fitted_.w == 0 && needs_.kind == PictureKind::kJpeg && decode == QSizeOf(needs_.stored) &&
        DecodeWhole(decode, img))
      return true;
    if (deep_) {
      img = DecodeDeepPng(encoded_, decode);
      if (img.isNull()) return Fail("cannot decode the 16-bit PNG file");
      img = Transformed(std::move(img), transformation_);
      if (img.isNull()) return Fail("out of memory");
      return true;
    }
    img = ReadOnce(device_, decode, 0);
    if (img.isNull()) return false;
    const PictureSize want = Upright(needs_, SizeOf(decode));
    if (img.width() != want.w || img.height() != want.h) return Fail("decoder returned an unexpected size");
    const bool again = (IsPalette(format_) && img.format() == format_) || (needs_.twice && img.depth() == 32);
    if (!again) return true;
    QBuffer other(&otherBackground_);
    if (needs_.twice) other.open(QIODevice::ReadOnly);
    second = ReadOnce(needs_.twice ? &other : device_, decode, 1);
    if (second.isNull()) return false;
    if (second.size() != img.size() || second.format() != img.format())
      return Fail("decoder returned an unexpected size");
    return true;
  }

  // A JPEG straight at the size it is fitted to, upright; false (and Qt's reader does
  // it) where libjpeg cannot.
  bool DecodeFitted(QImage& img) {
    const QSize stored = needs_.turned ? QSize(fitted_.h, fitted_.w) : QSize(fitted_.w, fitted_.h);
    std::string why;
    img = DecodeJpegFitted(encoded_, stored, &why);
    if (img.isNull()) return false;
    img = Transformed(std::move(img), transformation_);
    reduced_ = !img.isNull();
    return reduced_;
  }

  // A JPEG at its own size by libjpeg straight into RGB32 pixels, upright: Qt's reader
  // fills the picture first and converts each row. False (and Qt's reader does it)
  // where libjpeg cannot give RGB (CMYK).
  bool DecodeWhole(QSize decode, QImage& img) {
    std::string why;
    img = DecodeJpegFitted(encoded_, decode, &why);
    if (img.isNull()) return false;
    img = Transformed(std::move(img), transformation_);
    return !img.isNull();
  }

  // Opaque RGB32, black where the two decodes disagree.
  bool Finish(QImage img, const QImage& second, QSize decode, Bitmap& bmp) {
    if (needs_.kind == PictureKind::kTiff) depth_ = TiffDepth(img.format(), img.hasAlphaChannel() ? 32 : 24);
    QImage rgb;
    if (second.isNull()) {
      rgb = ToOpaqueRgb32(std::move(img));
    } else {
      rgb = ToOpaqueRgb32(img);
      if (!rgb.isNull()) BlackenUnwritten(rgb, img, second);
    }
    if (rgb.isNull()) return Fail("out of memory");
    // Qt's GIF reader clears its canvas to zero, which RGB32 takes for a clear alpha.
    if (needs_.kind == PictureKind::kGif) MakeOpaque(rgb);

    const PictureSize upright = Upright(needs_, needs_.stored);
    bmp.pixels = std::move(rgb);
    bmp.size = {upright.w, upright.h};
    bmp.bpp = depth_;
    if (decode != QSizeOf(needs_.stored) || reduced_) bmp.encoded = encoded_;
    return true;
  }

  QString path_;
  QFile file_;
  QBuffer buffer_;
  QByteArray encoded_;          // the file's bytes, when held
  QByteArray otherBackground_;  // GIF: the bytes of the second decode
  QIODevice* device_ = nullptr;  // what the decoder reads
  Size hint_;
  DecodeNeeds needs_;
  JpegInfo jpeg_;  // a JPEG's markers, as scanned
  QImage::Format format_ = QImage::Format_Invalid;  // what the decoder makes
  QImageIOHandler::Transformations transformation_ = QImageIOHandler::TransformationNone;
  Size fitted_;           // a JPEG's fitted size (upright) where the hint asks for less
  bool reduced_ = false;  // decoded at fitted_
  bool deep_ = false;     // a PNG of 16 bits a channel, read by libpng to 8
  int32_t depth_ = 0;
  std::string error_;
};

}  // namespace

Decoded Decode(const QString& path, QByteArray encoded, Size hint) {
  return Decoding(path, std::move(encoded), hint).Run();
}

// What a depth can show, applied to RGB32 pixels in place.
void ApplyDepth(QImage& img, int32_t bpp) {
  if (bpp == 8) {
    ReduceColors(reinterpret_cast<uint32_t*>(img.bits()), img.width(), img.height(),
                 size_t(img.bytesPerLine() / 4), 256);
  } else if (bpp == 16) {
    // A row at a time, so a big picture needs no second copy of itself.
    for (int y = 0; y < img.height(); ++y) {
      uchar* line = img.scanLine(y);
      const QImage row(line, img.width(), 1, img.bytesPerLine(), QImage::Format_RGB32);
      const QImage back = row.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
      if (back.isNull()) {
        img = QImage();
        return;
      }
      std::memcpy(line, back.constScanLine(0), size_t(img.width()) * 4);
    }
  }
}

void CompleteDecode(Bitmap& bmp) {
  if (bmp.encoded.isEmpty()) return;
  Decoded full;
  try {
    full = Decode(QString(), bmp.encoded, {});
  } catch (const std::exception&) {
  }
  if (full.ok) {
    if (bmp.converted) ApplyDepth(full.bmp.pixels, bmp.bpp);
    bmp.pixels = std::move(full.bmp.pixels);
  } else if (uint64_t(bmp.size.w) * uint64_t(bmp.size.h) * 8 <= budget::kBytesPerDecode) {
    // The full decode has no room: the reduced pixels scaled up still give the right size.
    bmp.pixels = bmp.pixels.scaled(bmp.size.w, bmp.size.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
  } else {
    return;  // nor for an enlargement: the reduced pixels are all there is
  }
  bmp.encoded.clear();
}

// Qt's own limit guards every decoder allocation; ours is checked first and is the one
// that gives the reason, so Qt's must not be the lower of the two.
void PrepareDecoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int mb = int(budget::kBytesPerDecode >> 20);
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < mb)
      QImageReader::setAllocationLimit(mb);
  });
}

}  // namespace bf::qt

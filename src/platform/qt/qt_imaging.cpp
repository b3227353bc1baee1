#include "platform/qt/qt_imaging.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>

#include "platform/bmp_writer.h"
#include "platform/geometry.h"

namespace bf {

namespace {

// ---------------------------------------------------------------------------------------
// What a file is, and whether it is whole. Qt's decoders return a grey or partial
// picture from a truncated JPEG, BMP or GIF and report success, so those three are
// checked here before decoding; libtiff already refuses a missing strip.

enum class Kind { kUnknown, kBmp, kJpeg, kGif, kTiff };

Kind Sniff(const QByteArray& head) {
  auto starts = [&](const char* magic, int n) {
    return head.size() >= n && std::memcmp(head.constData(), magic, size_t(n)) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return Kind::kJpeg;
  if (starts("BM", 2)) return Kind::kBmp;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Kind::kGif;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return Kind::kTiff;
  return Kind::kUnknown;
}

const char* FormatName(Kind k) {
  switch (k) {
    case Kind::kBmp: return "bmp";
    case Kind::kJpeg: return "jpeg";
    case Kind::kGif: return "gif";
    case Kind::kTiff: return "tiff";
    default: return "";
  }
}

uint32_t Le16(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uchar* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be16(const uchar* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

struct JpegInfo {
  bool complete = false;
  int components = 0;
  // What libjpeg keeps in memory for a progressive file: every coefficient of every
  // component at full resolution, whatever the output scale.
  uint64_t coefficientBytes = 0;
};

// Walks the markers from SOI to EOI, through the entropy-coded data of every scan.
// A file that ends before EOI is truncated.
JpegInfo ScanJpeg(const QByteArray& bytes) {
  JpegInfo info;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const size_t n = size_t(bytes.size());
  size_t pos = 2;
  while (pos < n) {
    // Stray bytes before a marker are skipped, as libjpeg does.
    const void* ff = std::memchr(d + pos, 0xFF, n - pos);
    if (!ff) return info;
    pos = size_t(static_cast<const uchar*>(ff) - d);
    while (pos < n && d[pos] == 0xFF) ++pos;
    if (pos >= n) return info;
    const uchar m = d[pos++];
    if (m == 0xD9) {
      info.complete = info.components > 0;
      return info;
    }
    if (m == 0xD8 || m == 0x00) return info;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    if (pos + 2 > n) return info;
    const size_t len = Be16(d + pos);
    if (len < 2 || pos + len > n) return info;
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && len >= 8) {
      const uint32_t h = Be16(d + pos + 3), w = Be16(d + pos + 5);
      const int nc = d[pos + 7];
      if (len < size_t(8 + 3 * nc) || nc == 0) return info;
      int hmax = 1, vmax = 1;
      for (int c = 0; c < nc; ++c) {
        hmax = std::max(hmax, d[pos + 9 + 3 * c] >> 4);
        vmax = std::max(vmax, d[pos + 9 + 3 * c] & 15);
      }
      const bool progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      for (int c = 0; c < nc && progressive; ++c) {
        const int hs = std::max(1, d[pos + 9 + 3 * c] >> 4), vs = std::max(1, d[pos + 9 + 3 * c] & 15);
        const uint64_t bw = (uint64_t(w) * hs + 8 * hmax - 1) / (8 * hmax);
        const uint64_t bh = (uint64_t(h) * vs + 8 * vmax - 1) / (8 * vmax);
        info.coefficientBytes += bw * bh * 128;
      }
      info.components = nc;
    }
    pos += len;
    if (m == 0xDA) {
      // Entropy-coded data runs to the next marker that is neither a stuffed 0xFF00
      // nor a restart marker.
      for (;;) {
        const void* mark = std::memchr(d + pos, 0xFF, n - pos);
        if (!mark) return info;
        pos = size_t(static_cast<const uchar*>(mark) - d);
        if (pos + 1 >= n) return info;
        const uchar next = d[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
          pos += next == 0xFF ? 1 : 2;
          continue;
        }
        break;
      }
    }
  }
  return info;
}

// The first image (the one shown) must be whole: its data sub-blocks end with the
// zero-length terminator inside the file.
bool GifFirstImageComplete(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const size_t n = size_t(bytes.size());
  if (n < 13) return false;
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3u << ((d[10] & 7) + 1);
  auto skipSubBlocks = [&]() {
    while (pos < n) {
      const size_t len = d[pos++];
      if (len == 0) return true;
      pos += len;
    }
    return false;
  };
  while (pos < n) {
    const uchar block = d[pos++];
    if (block == 0x21) {  // extension: label, then sub-blocks
      if (++pos > n || !skipSubBlocks()) return false;
    } else if (block == 0x2C) {  // image descriptor
      if (pos + 9 > n) return false;
      const uchar packed = d[pos + 8];
      pos += 9;
      if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
      if (++pos > n) return false;  // LZW minimum code size
      return skipSubBlocks();
    } else {
      return false;  // trailer before any image, or garbage
    }
  }
  return false;
}

struct BmpInfo {
  bool ok = false;
  int32_t bpp = 0;
  std::string error;
};

// The header's promise checked against the file's length: the pixel rows of an
// uncompressed bitmap, or the stated size of a compressed one, must all be there.
BmpInfo CheckBmp(const QByteArray& head, qint64 fileSize) {
  BmpInfo info;
  auto fail = [&](const char* why) {
    info.error = why;
    return info;
  };
  const auto* d = reinterpret_cast<const uchar*>(head.constData());
  if (head.size() < 26) return fail("truncated BMP header");
  const uint32_t offBits = Le32(d + 10), dib = Le32(d + 14);
  int64_t w = 0, h = 0;
  uint32_t compression = 0, sizeImage = 0;
  if (dib == 12) {
    w = Le16(d + 18);
    h = Le16(d + 20);
    info.bpp = int32_t(Le16(d + 24));
  } else if (dib >= 40 && head.size() >= 38) {
    w = int32_t(Le32(d + 18));
    h = int32_t(Le32(d + 22));
    info.bpp = int32_t(Le16(d + 28));
    compression = Le32(d + 30);
    sizeImage = Le32(d + 34);
  } else {
    return fail("unknown BMP header");
  }
  h = h < 0 ? -h : h;
  if (w <= 0 || h <= 0) return fail("BMP without pixels");
  uint64_t need = uint64_t(offBits) + sizeImage;
  if (compression == 0 || compression == 3 || compression == 6) {  // uncompressed rows
    const uint64_t stride = (uint64_t(w) * uint64_t(std::max(info.bpp, 1)) + 31) / 32 * 4;
    need = uint64_t(offBits) + stride * uint64_t(h);
  }
  if (uint64_t(fileSize) < need) return fail("truncated BMP file");
  info.ok = true;
  return info;
}

// ---------------------------------------------------------------------------------------
// Decoding, on the worker thread: nothing here touches the instance.

struct Decoded {
  bool ok = false;
  std::string error;
  QtImage::Bitmap bmp;
};

int BytesPerPixel(QImage::Format f) {
  if (f == QImage::Format_Invalid) return 4;
  return std::max(1, QImage::toPixelFormat(f).bitsPerPixel() / 8);
}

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

// Opaque RGB32; transparent parts come out over black, the saver's background.
QImage ToOpaqueRgb32(QImage img) {
  if (img.format() == QImage::Format_RGB32) return img;
  if (!img.hasAlphaChannel()) return img.convertToFormat(QImage::Format_RGB32);
  img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) row[x] |= 0xFF000000u;
  }
  img.reinterpretAsFormat(QImage::Format_RGB32);
  return img;
}

// Decodes a file (encoded empty) or bytes kept from an earlier reduced decode.
Decoded Decode(const QString& path, QByteArray encoded, Size hint) {
  Decoded out;
  auto fail = [&](const std::string& why) {
    out.error = why;
    return out;
  };
  QFile file(path);
  QBuffer buffer;
  Kind kind = Kind::kUnknown;
  int32_t fileDepth = 0;
  if (encoded.isEmpty()) {
    if (!file.open(QIODevice::ReadOnly)) return fail("cannot open: " + file.errorString().toStdString());
    const qint64 fileSize = file.size();
    if (fileSize == 0) return fail("empty file");
    const QByteArray head = file.peek(64);
    kind = Sniff(head);
    if (kind == Kind::kUnknown) return fail("not a BMP, JPEG, GIF or TIFF image");
    if (kind == Kind::kBmp) {
      BmpInfo bmp = CheckBmp(head, fileSize);
      if (!bmp.ok) return fail(bmp.error);
      fileDepth = bmp.bpp;
    } else if (kind == Kind::kJpeg || kind == Kind::kGif) {
      if (fileSize > QtImaging::kMaxCompressedBytes) return fail("file too large");
      encoded = file.readAll();
      if (encoded.size() != fileSize) return fail("cannot read: " + file.errorString().toStdString());
      file.close();
    }
  } else {
    kind = Sniff(encoded.left(16));
  }

  uint64_t decoderExtra = 0;
  if (kind == Kind::kJpeg) {
    JpegInfo j = ScanJpeg(encoded);
    if (!j.complete) return fail("truncated or damaged JPEG file");
    fileDepth = j.components == 1 ? 8 : j.components == 4 ? 32 : 24;
    decoderExtra = j.coefficientBytes;
  } else if (kind == Kind::kGif) {
    if (!GifFirstImageComplete(encoded)) return fail("truncated or damaged GIF file");
    fileDepth = 8;
  }
  QIODevice* device = &file;
  if (!encoded.isEmpty()) {
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    device = &buffer;
  }

  QImageReader reader(device, FormatName(kind));
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (!stored.isValid() || stored.isEmpty())
    return fail("cannot read the image header: " + reader.errorString().toStdString());
  if (uint64_t(stored.width()) * uint64_t(stored.height()) > QtImaging::kMaxFilePixels)
    return fail("image too large (" + std::to_string(stored.width()) + " x " +
                std::to_string(stored.height()) + ")");
  // The transformation is applied after decoding, so a scaled size is in the file's
  // stored orientation while the caller thinks in the upright one.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  auto upright = [&](QSize s) { return turned ? Size{s.height(), s.width()} : Size{s.width(), s.height()}; };

  QSize decode = stored;
  if (kind == Kind::kJpeg && hint.w > 0 && hint.h > 0) {
    Size full = upright(stored);
    int32_t bw = hint.w, bh = hint.h, iw = full.w, ih = full.h, fw = 0, fh = 0;
    FitInBox(bw, bh, iw, ih, fw, fh);
    // A size of 1/d (rounded down) makes Qt ask libjpeg for its fast 1/d DCT scale; a
    // side that is not a multiple of d loses its odd pixel to one resampling in Qt.
    for (int d : {8, 4, 2}) {
      QSize s(stored.width() / d, stored.height() / d);
      Size up = upright(s);
      if (!s.isEmpty() && up.w >= fw && up.h >= fh) {
        decode = s;
        break;
      }
    }
  }
  if (decode != stored) reader.setScaledSize(decode);

  const uint64_t px = uint64_t(decode.width()) * uint64_t(decode.height());
  const uint64_t need = px * uint64_t(BytesPerPixel(reader.imageFormat()) + 4) + decoderExtra;
  if (need > QtImaging::kDecodeBudget)
    return fail("image too large to decode (" + std::to_string(stored.width()) + " x " +
                std::to_string(stored.height()) + ")");

  QImage img;
  if (!reader.read(&img) || img.isNull())
    return fail("cannot decode: " + reader.errorString().toStdString());
  if (kind == Kind::kTiff) fileDepth = TiffDepth(img.format(), img.hasAlphaChannel() ? 32 : 24);
  const Size got{img.width(), img.height()};
  if (got != upright(decode)) return fail("decoder returned an unexpected size");
  img = ToOpaqueRgb32(std::move(img));
  if (img.isNull()) return fail("out of memory");

  out.bmp.pixels = std::move(img);
  out.bmp.size = upright(stored);
  out.bmp.bpp = fileDepth;
  if (decode != stored) out.bmp.encoded = encoded;
  out.ok = true;
  return out;
}

// What a depth can show, applied to RGB32 pixels in place.
void ApplyDepth(QImage& img, int32_t bpp) {
  if (bpp == 8) {
    ReduceColors(reinterpret_cast<uint32_t*>(img.bits()), img.width(), img.height(),
                 size_t(img.bytesPerLine() / 4), 256);
  } else if (bpp == 16) {
    img = img.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
  }
}

PixelView ViewOf(const QImage& img) {
  return {reinterpret_cast<const uint32_t*>(img.constBits()), img.width(), img.height(),
          size_t(img.bytesPerLine() / 4)};
}

// Qt's own limit guards every decoder allocation; ours is checked first and is the one
// that gives the reason, so Qt's must not be the lower of the two.
void RaiseQtAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int mb = int(QtImaging::kDecodeBudget >> 20);
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < mb)
      QImageReader::setAllocationLimit(mb);
  });
}

// ---------------------------------------------------------------------------------------
// Waiting on the calling thread: slices of at most 40 ms, onChange between them.

constexpr auto kSlice = std::chrono::milliseconds(40);

// Runs job on a worker; false when onChange destroyed the instance meanwhile (then
// nothing of it may be touched). The callback is copied before each call, because it
// may destroy the function object it lives in.
template <class T, class Job>
bool WaitFor(Job job, const std::function<void()>& onChange, const std::weak_ptr<int>& alive, T* result) {
  std::future<T> f;
  try {
    f = std::async(std::launch::async, job);
  } catch (const std::system_error&) {
    *result = job();  // no thread to be had: decode here, without notifications
    return true;
  }
  auto due = std::chrono::steady_clock::now() + kSlice;
  while (f.wait_until(due) != std::future_status::ready) {
    if (alive.expired()) {
      f.wait();
      return false;
    }
    due = std::chrono::steady_clock::now() + kSlice;
    if (onChange) {
      std::function<void()> cb = onChange;
      cb();
    }
    if (alive.expired()) {
      f.wait();
      return false;
    }
  }
  *result = f.get();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------

QtImaging::QtImaging(Size twipsPerPixel) : twipsPerPixel_(twipsPerPixel) { RaiseQtAllocationLimit(); }

std::unique_ptr<ImageInstance> QtImaging::Create() { return std::make_unique<QtImage>(twipsPerPixel_); }

QtImage::QtImage(Size twipsPerPixel) : twipsPerPixel_(twipsPerPixel) { RaiseQtAllocationLimit(); }

QtImage::~QtImage() = default;

bool QtImage::Fail(const std::string& why, std::string* error) {
  lastError_ = why;
  if (error) *error = why;
  return false;
}

bool QtImage::Load(const std::string& path, std::string* error) {
  const Size hint = hint_;
  hint_ = {};
  if (busy_) return Fail("busy with another load or resize", error);
  const QString qpath = QFile::decodeName(QByteArray::fromStdString(path));
  auto job = [qpath, hint]() -> Decoded {
    try {
      return Decode(qpath, {}, hint);
    } catch (const std::exception& e) {
      Decoded d;
      d.error = std::string("cannot decode: ") + e.what();
      return d;
    }
  };
  Decoded result;
  busy_ = true;
  if (!WaitFor(std::move(job), onChange, alive_, &result)) {
    if (error) *error = "image closed while loading";
    return false;
  }
  busy_ = false;
  if (!result.ok) return Fail(result.error, error);
  bmp_ = std::move(result.bmp);
  display_ = {bmp_.size.w * twipsPerPixel_.w, bmp_.size.h * twipsPerPixel_.h};
  lastError_.clear();
  return true;
}

void QtImage::EnsureFull() const {
  if (bmp_.encoded.isEmpty()) return;
  Decoded full;
  try {
    full = Decode(QString(), bmp_.encoded, {});
  } catch (const std::exception&) {
  }
  if (full.ok) {
    if (bmp_.converted) ApplyDepth(full.bmp.pixels, bmp_.bpp);
    bmp_.pixels = std::move(full.bmp.pixels);
  } else {
    // The full decode has no room: the reduced pixels scaled up still give the right size.
    bmp_.pixels = bmp_.pixels.scaled(bmp_.size.w, bmp_.size.h, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
  }
  bmp_.encoded.clear();
}

bool QtImage::SetBitsPerPixel(int32_t bpp) {
  if (busy_) return Fail("busy with another load or resize", nullptr);
  if (!HasImage()) return Fail("no image", nullptr);
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail("unsupported depth", nullptr);
  ApplyDepth(bmp_.pixels, bpp);
  if (bmp_.pixels.isNull()) return Fail("out of memory", nullptr);
  bmp_.bpp = bpp;
  bmp_.converted = true;
  return true;
}

bool QtImage::Resize(int32_t w, int32_t h, std::string* error) {
  if (busy_) return Fail("busy with another load or resize", error);
  if (!HasImage()) return Fail("no image to resize", error);
  if (w <= 0 || h <= 0) return Fail("invalid size", error);
  if (uint64_t(w) * uint64_t(h) * 8 > QtImaging::kDecodeBudget) return Fail("size too large", error);

  // A reduced decode serves any size it covers; a larger one needs the full pixels.
  const bool needFull = !bmp_.encoded.isEmpty() && (w > bmp_.pixels.width() || h > bmp_.pixels.height());
  const QImage src = bmp_.pixels;
  const QByteArray encoded = needFull ? bmp_.encoded : QByteArray();
  const int32_t bpp = bmp_.converted ? bmp_.bpp : 0;
  auto job = [src, encoded, bpp, w, h]() -> QImage {
    try {
      QImage from = src;
      if (!encoded.isEmpty()) {
        Decoded full = Decode(QString(), encoded, {});
        if (full.ok) {
          if (bpp) ApplyDepth(full.bmp.pixels, bpp);
          from = std::move(full.bmp.pixels);
        }
      }
      if (from.size() == QSize(w, h)) return from;
      return from.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception&) {
      return QImage();
    }
  };
  QImage scaled;
  busy_ = true;
  if (!WaitFor(std::move(job), onChange, alive_, &scaled)) {
    if (error) *error = "image closed while resizing";
    return false;
  }
  busy_ = false;
  if (scaled.isNull() || scaled.size() != QSize(w, h)) return Fail("out of memory while resizing", error);
  bmp_.pixels = std::move(scaled);
  bmp_.size = {w, h};
  bmp_.encoded.clear();
  lastError_.clear();
  if (onChange) {
    std::function<void()> cb = onChange;
    cb();
  }
  return true;
}

bool QtImage::SaveBmp(const std::string& path, int32_t bpp) {
  if (!HasImage()) return Fail("no image to save", nullptr);
  if (!IsBmpDepth(bpp)) return Fail("BMP depth must be 1, 4, 8, 16, 24 or 32", nullptr);
  EnsureFull();
  std::string why;
  if (!WriteBmpFile(path, ViewOf(bmp_.pixels), bpp, &why)) return Fail(why, nullptr);
  return true;
}

void QtImage::HandOver(Surface& out) const {
  if (!HasImage()) {
    out.Reset(0, 0);
    return;
  }
  EnsureFull();
  const QImage& img = bmp_.pixels;
  out.Reset(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(out.MutableRow(y), img.constScanLine(y), size_t(img.width()) * 4);
  out.TouchAll();
}

void QtImage::CopyFrom(const ImageInstance& other) {
  if (&other == this || busy_) return;
  if (const auto* o = dynamic_cast<const QtImage*>(&other)) {
    bmp_ = o->bmp_;
    display_ = o->display_;
    return;
  }
  // Another kind of instance: take its picture as it hands it over.
  Surface s;
  other.HandOver(s);
  Bitmap b;
  if (!s.empty()) {
    b.pixels = QImage(s.width(), s.height(), QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y)
      std::memcpy(b.pixels.scanLine(y), s.Row(y), size_t(s.width()) * 4);
    b.size = {s.width(), s.height()};
    b.bpp = other.BitsPerPixel();
  }
  bmp_ = std::move(b);
  display_ = other.DisplaySize();
}

}  // namespace bf

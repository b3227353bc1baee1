#include "qt/qt_imaging.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "formats/bmp_writer.h"
#include "platform/geometry.h"

namespace bf {

namespace {

// ---------------------------------------------------------------------------------------
// What a file is, and whether it is whole. Qt's decoders return a grey or partial
// picture from a truncated JPEG, BMP or GIF and report success, so those three are
// checked here before decoding; libtiff refuses a strip cut short, and ScanTiff one of
// no bytes or outside the file.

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

struct GifInfo {
  bool complete = false;
  // The first frame's area when its disposal asks to restore what lay beneath it: Qt
  // keeps a copy of that area in a second buffer.
  uint64_t backingPixels = 0;
  // Qt paints the screen around a first frame that does not cover it in the file's
  // background colour, and so the pixels that the frame's codes leave out. A second
  // decode with this background index instead (another colour) tells those pixels
  // apart; -1 when the fill cannot show a colour (no palette, or an index past it,
  // which Qt takes as transparent).
  int otherBackground = -1;
};

// The first image (the one shown) must be whole: its data sub-blocks end with the
// zero-length terminator inside the file.
GifInfo ScanGif(const QByteArray& bytes) {
  GifInfo info;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const size_t n = size_t(bytes.size());
  if (n < 13) return info;
  size_t pos = 13;
  const size_t colors = d[10] & 0x80 ? size_t(2) << (d[10] & 7) : 0;
  pos += 3 * colors;
  auto skipSubBlocks = [&]() {
    while (pos < n) {
      const size_t len = d[pos++];
      if (len == 0) return true;
      pos += len;
    }
    return false;
  };
  bool restore = false;
  while (pos < n) {
    const uchar block = d[pos++];
    if (block == 0x21) {  // extension: label, then sub-blocks
      if (pos + 2 < n && d[pos] == 0xF9 && d[pos + 1] > 0) restore = ((d[pos + 2] >> 2) & 7) == 3;
      if (++pos > n || !skipSubBlocks()) return info;
    } else if (block == 0x2C) {  // image descriptor
      if (pos + 9 > n) return info;
      const uchar packed = d[pos + 8];
      const uint32_t fw = Le16(d + pos + 4), fh = Le16(d + pos + 6);
      if (restore) info.backingPixels = uint64_t(fw) * fh;
      const bool covers = Le16(d + pos) == 0 && Le16(d + pos + 2) == 0 && fw >= Le16(d + 6) && fh >= Le16(d + 8);
      const size_t bg = d[11];
      for (size_t i = 0; i < colors && !covers && bg < colors; ++i)
        if (std::memcmp(d + 13 + 3 * i, d + 13 + 3 * bg, 3) != 0) {
          info.otherBackground = int(i);
          break;
        }
      pos += 9;
      if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
      if (++pos > n) return info;  // LZW minimum code size
      info.complete = skipSubBlocks();
      return info;
    } else {
      return info;  // trailer before any image, or garbage
    }
  }
  return info;
}

struct BmpInfo {
  bool ok = false;
  int32_t bpp = 0;
  std::string error;
};

// The header's promise checked against the file's length: the pixel rows of an
// uncompressed bitmap, or the stated size of a compressed one, must all be there. Qt
// reads the rows from the pixel offset or, when that points into the header or the
// palette, from where the palette ends.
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
  uint32_t compression = 0, sizeImage = 0, colors = 0, entryBytes = 4;
  if (dib == 12) {
    w = Le16(d + 18);
    h = Le16(d + 20);
    info.bpp = int32_t(Le16(d + 24));
    entryBytes = 3;
  } else if (dib >= 40 && head.size() >= 50) {
    w = int32_t(Le32(d + 18));
    h = int32_t(Le32(d + 22));
    info.bpp = int32_t(Le16(d + 28));
    compression = Le32(d + 30);
    sizeImage = Le32(d + 34);
    colors = Le32(d + 46);
  } else {
    return fail("unknown BMP header");
  }
  h = h < 0 ? -h : h;
  if (w <= 0 || h <= 0) return fail("BMP without pixels");
  if (colors == 0 && info.bpp <= 8) colors = 1u << std::clamp(info.bpp, 1, 8);
  if (colors > 256) return fail("damaged BMP palette");
  uint64_t start = 14 + uint64_t(dib) + uint64_t(colors) * entryBytes;
  if (dib == 40 && compression == 3) start += 12;  // the three colour masks
  start = std::max<uint64_t>(start, offBits);
  uint64_t need = uint64_t(offBits) + sizeImage;
  if (compression == 0 || compression == 3 || compression == 6) {  // uncompressed rows
    const uint64_t stride = (uint64_t(w) * uint64_t(std::max(info.bpp, 1)) + 31) / 32 * 4;
    need = start + stride * uint64_t(h);
  }
  if (uint64_t(fileSize) < need) return fail("truncated BMP file");
  info.ok = true;
  return info;
}

// What libtiff holds besides the picture: one strip (or tile) decoded at a time when
// it goes through its RGBA reader, and the compressed bytes of a strip. And whether
// every strip (tile) is there: libtiff's RGBA reader carries on past a strip of no
// bytes and shows whatever its buffer held, memory of earlier pictures included.
struct TiffInfo {
  uint64_t stripBytes = 0;
  bool tiled = false;
  bool complete = true;
};

TiffInfo ScanTiff(QIODevice& device, QSize size) {
  TiffInfo info;
  // Without a readable directory libtiff will refuse the file anyway; until then assume
  // the worst: the whole picture in one strip at 16 bits for four samples.
  info.stripBytes = uint64_t(size.width()) * uint64_t(size.height()) * 8;
  // The header reader has left the device anywhere.
  if (!device.seek(0)) return info;
  const QByteArray head = device.peek(8);
  if (head.size() < 8) return info;
  const bool big = head[0] == 'M';
  const auto* h = reinterpret_cast<const uchar*>(head.constData());
  auto u16 = [big](const uchar* p) { return big ? Be16(p) : Le16(p); };
  auto u32 = [&](const uchar* p) { return big ? Be16(p) << 16 | Be16(p + 2) : Le32(p); };
  const uint32_t at = u32(h + 4);
  if (!device.seek(at)) return info;
  const QByteArray countBytes = device.read(2);
  if (countBytes.size() < 2) return info;
  const uint32_t count = u16(reinterpret_cast<const uchar*>(countBytes.constData()));
  const QByteArray entries = device.read(qint64(count) * 12);
  if (entries.size() < qint64(count) * 12) return info;
  uint64_t bps = 1, spp = 1, rows = UINT32_MAX, tileW = 0, tileH = 0, planes = 1;
  // The values of an entry, inline or stored elsewhere; empty when they are not all in
  // the file.
  auto values = [&](const uchar* e, uint32_t type, uint32_t n) {
    std::vector<uint64_t> out;
    const qint64 unit = type == 3 ? 2 : 4;
    if (qint64(n) * unit > device.size()) return out;
    QByteArray bytes(reinterpret_cast<const char*>(e + 8), 4);
    if (n * unit > 4) {
      const qint64 back = device.pos();
      if (!device.seek(u32(e + 8))) return out;
      bytes = device.read(qint64(n) * unit);
      device.seek(back);
      if (bytes.size() < qint64(n) * unit) return out;
    }
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    for (uint32_t k = 0; k < n; ++k) out.push_back(unit == 2 ? u16(b + 2 * k) : u32(b + 4 * k));
    return out;
  };
  const uchar* offsets = nullptr;
  const uchar* counts = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const uchar*>(entries.constData()) + 12 * i;
    const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
    if (type != 3 && type != 4) continue;
    if (tag == 273 || tag == 324) offsets = e;
    if (tag == 279 || tag == 325) counts = e;
    uint64_t v = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 258 && type == 3 && n > 2) {
      // One size per sample, stored elsewhere: the largest counts.
      const qint64 back = device.pos();
      device.seek(u32(e + 8));
      const QByteArray all = device.read(qint64(std::min<uint32_t>(n, 64)) * 2);
      device.seek(back);
      v = 0;
      for (int k = 0; k + 1 < all.size(); k += 2)
        v = std::max<uint64_t>(v, u16(reinterpret_cast<const uchar*>(all.constData()) + k));
    }
    switch (tag) {
      case 258: bps = v; break;
      case 277: spp = v; break;
      case 278: rows = v; break;
      case 322: tileW = v; break;
      case 323: tileH = v; break;
      case 284: planes = v; break;
      default: break;
    }
  }
  info.tiled = tileW && tileH;
  const uint64_t w = info.tiled ? tileW : uint64_t(size.width());
  const uint64_t lines = info.tiled ? tileH : std::min<uint64_t>(std::max<uint64_t>(rows, 1), size.height());
  info.stripBytes = lines * spp * ((w * std::max<uint64_t>(bps, 1) + 7) / 8);

  // The strips (tiles) the picture needs, each with bytes inside the file. Files that
  // lack the tags altogether are libtiff's to refuse.
  if (offsets && counts) {
    const uint64_t across = info.tiled ? (uint64_t(size.width()) + tileW - 1) / tileW : 1;
    const uint64_t down = (uint64_t(size.height()) + lines - 1) / lines;
    const uint64_t needed = across * down * (planes == 2 ? std::max<uint64_t>(spp, 1) : 1);
    const std::vector<uint64_t> from = values(offsets, u16(offsets + 2), u32(offsets + 4));
    const std::vector<uint64_t> len = values(counts, u16(counts + 2), u32(counts + 4));
    if (from.size() < needed || len.size() < needed) {
      info.complete = false;
    } else {
      const uint64_t fileSize = uint64_t(device.size());
      for (uint64_t i = 0; i < needed && info.complete; ++i)
        info.complete = len[i] > 0 && from[i] < fileSize && len[i] <= fileSize - from[i];
    }
  }
  return info;
}

// ---------------------------------------------------------------------------------------
// Decoding, on the worker thread: nothing here touches the instance.

struct Decoded {
  bool ok = false;
  std::string error;
  QtImage::Bitmap bmp;
};

uint64_t ImageBytes(QSize s, QImage::Format f) {
  const int bits = f == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(f).bitsPerPixel();
  return (uint64_t(s.width()) * uint64_t(bits) + 31) / 32 * 4 * uint64_t(s.height());
}

bool IsPalette(QImage::Format f) {
  return f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8;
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

// What a file asks of the decoder before it decodes: the figures the budget needs.
struct Header {
  Kind kind = Kind::kUnknown;
  QSize stored;  // as the file stores it, before any turning
  QImage::Format format = QImage::Format_Invalid;  // what the decoder makes
  bool transformed = false;  // Qt makes a turned or mirrored copy after decoding
  bool turned = false;       // ... that swaps the sides
  uint64_t fixedBytes = 0;   // held whatever the scale: the file's bytes, coefficients
  uint64_t gifBacking = 0;   // GIF: pixels of the second buffer
  bool twice = false;        // GIF: decoded again with another background
  TiffInfo tiff;
};

// The most memory a decode at this size holds at once: the decoder's picture (twice
// for a palette picture), its own buffers, the turned copy and the RGB32 result
// unless that conversion runs in place. The sum of all, although some are freed
// before others are made, so the figure is never below the real peak.
uint64_t DecodeCost(const Header& h, QSize decode) {
  const QImage::Format f = h.format == QImage::Format_Invalid ? QImage::Format_ARGB32 : h.format;
  const uint64_t picture = ImageBytes(decode, f);
  uint64_t need = h.fixedBytes + picture;
  if (IsPalette(f)) need += picture;
  if (h.transformed) need += picture;
  if (QImage::toPixelFormat(f).bitsPerPixel() < 32) need += ImageBytes(decode, QImage::Format_RGB32);
  if (h.kind == Kind::kJpeg && decode != h.stored) {
    // Off a DCT scale Qt decodes at the next larger one, rounded up, and resamples.
    const int d = std::max(1, h.stored.width() / std::max(1, decode.width()));
    need += ImageBytes(QSize((h.stored.width() + d - 1) / d, (h.stored.height() + d - 1) / d), f);
  }
  if (h.kind == Kind::kGif) need += h.gifBacking * 4 + (h.twice ? picture : 0);
  if (h.kind == Kind::kTiff) {
    const bool rgba = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                      f == QImage::Format_ARGB32_Premultiplied;
    if (rgba || h.tiff.tiled) need += h.tiff.stripBytes;
  }
  return need;
}

// One decode into a prefilled picture. The reader is gone before the caller converts,
// so the pixels are no longer shared with the decoder.
QImage ReadOnce(QIODevice* device, const Header& h, QSize decode, uint index, std::string* error) {
  if (!device->seek(0)) {
    *error = "cannot read the file again";
    return QImage();
  }
  QImageReader reader(device, FormatName(h.kind));
  reader.setAutoTransform(true);
  if (decode != h.stored) reader.setScaledSize(decode);
  QImage img = Prefilled(decode, h.format, index);
  if (h.format != QImage::Format_Invalid && img.isNull()) {
    *error = "out of memory";
    return img;
  }
  if (!reader.read(&img) || img.isNull()) {
    *error = "cannot decode: " + reader.errorString().toStdString();
    return QImage();
  }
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
  QByteArray otherBackground;  // GIF: the bytes of the second decode
  Header h;
  int32_t fileDepth = 0;
  if (encoded.isEmpty()) {
    if (!file.open(QIODevice::ReadOnly)) return fail("cannot open: " + file.errorString().toStdString());
    const qint64 fileSize = file.size();
    if (fileSize == 0) return fail("empty file");
    const QByteArray head = file.peek(64);
    h.kind = Sniff(head);
    if (h.kind == Kind::kUnknown) return fail("not a BMP, JPEG, GIF or TIFF image");
    if (h.kind == Kind::kBmp) {
      BmpInfo bmp = CheckBmp(head, fileSize);
      if (!bmp.ok) return fail(bmp.error);
      fileDepth = bmp.bpp;
    } else if (h.kind == Kind::kJpeg || h.kind == Kind::kGif) {
      if (fileSize > QtImaging::kMaxCompressedBytes) return fail("file too large");
      encoded = file.readAll();
      if (encoded.size() != fileSize) return fail("cannot read: " + file.errorString().toStdString());
      file.close();
    } else {
      h.fixedBytes = uint64_t(fileSize);  // libtiff's compressed strip: at most the file
    }
  } else {
    h.kind = Sniff(encoded.left(16));
  }

  if (h.kind == Kind::kJpeg) {
    JpegInfo j = ScanJpeg(encoded);
    if (!j.complete) return fail("truncated or damaged JPEG file");
    fileDepth = j.components == 1 ? 8 : j.components == 4 ? 32 : 24;
    h.fixedBytes = j.coefficientBytes;
  } else if (h.kind == Kind::kGif) {
    GifInfo g = ScanGif(encoded);
    if (!g.complete) return fail("truncated or damaged GIF file");
    fileDepth = 8;
    h.gifBacking = g.backingPixels;
    h.twice = g.otherBackground >= 0;
    if (h.twice) {
      otherBackground = encoded;
      otherBackground[11] = char(g.otherBackground);
    }
  }
  h.fixedBytes += uint64_t(encoded.size());
  QIODevice* device = &file;
  if (!encoded.isEmpty()) {
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    device = &buffer;
  }

  {
    QImageReader reader(device, FormatName(h.kind));
    reader.setAutoTransform(true);
    h.stored = reader.size();
    if (!h.stored.isValid() || h.stored.isEmpty())
      return fail("cannot read the image header: " + reader.errorString().toStdString());
    h.format = reader.imageFormat();
    h.transformed = reader.transformation() != QImageIOHandler::TransformationNone;
    h.turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  }
  const QSize stored = h.stored;
  const std::string dims = std::to_string(stored.width()) + " x " + std::to_string(stored.height());
  if (uint64_t(stored.width()) * uint64_t(stored.height()) > QtImaging::kMaxFilePixels)
    return fail("image too large (" + dims + ")");
  if (h.kind == Kind::kTiff) {
    h.tiff = ScanTiff(*device, stored);
    if (!h.tiff.complete) return fail("truncated or damaged TIFF file");
  }
  // The transformation is applied after decoding, so a scaled size is in the file's
  // stored orientation while the caller thinks in the upright one.
  auto upright = [&](QSize s) { return h.turned ? Size{s.height(), s.width()} : Size{s.width(), s.height()}; };
  auto scaled = [&](int d) { return d == 1 ? stored : QSize(stored.width() / d, stored.height() / d); };

  // A size of 1/d (rounded down) makes Qt ask libjpeg for its fast 1/d DCT scale; a
  // side that is not a multiple of d loses its odd pixel to one resampling in Qt. The
  // hint allows the smallest scale that still covers the fitted size; when that does
  // not fit the budget, a smaller one does (the picture is then enlarged to the fitted
  // size), so a JPEG shows whenever one of its scales fits.
  int scale = 1;
  if (h.kind == Kind::kJpeg && hint.w > 0 && hint.h > 0) {
    Size full = upright(stored);
    int32_t bw = hint.w, bh = hint.h, iw = full.w, ih = full.h, fw = 0, fh = 0;
    FitInBox(bw, bh, iw, ih, fw, fh);
    for (int d : {8, 4, 2}) {
      const Size up = upright(scaled(d));
      if (!scaled(d).isEmpty() && up.w >= fw && up.h >= fh) {
        scale = d;
        break;
      }
    }
    while (scale < 8 && DecodeCost(h, scaled(scale)) > QtImaging::kDecodeBudget &&
           !scaled(scale * 2).isEmpty())
      scale *= 2;
  }
  const QSize decode = scaled(scale);
  if (DecodeCost(h, decode) > QtImaging::kDecodeBudget) return fail("image too large to decode (" + dims + ")");

  std::string why;
  QImage img = ReadOnce(device, h, decode, 0, &why);
  if (img.isNull()) return fail(why);
  const Size got{img.width(), img.height()};
  if (got != upright(decode)) return fail("decoder returned an unexpected size");
  QImage second;
  const bool again = (IsPalette(h.format) && img.format() == h.format) || (h.twice && img.depth() == 32);
  if (again) {
    QBuffer other(&otherBackground);
    if (h.twice) other.open(QIODevice::ReadOnly);
    second = ReadOnce(h.twice ? &other : device, h, decode, 1, &why);
    if (second.isNull()) return fail(why);
    if (second.size() != img.size() || second.format() != img.format())
      return fail("decoder returned an unexpected size");
  }
  if (h.kind == Kind::kTiff) fileDepth = TiffDepth(img.format(), img.hasAlphaChannel() ? 32 : 24);
  QImage rgb;
  if (second.isNull()) {
    rgb = ToOpaqueRgb32(std::move(img));
  } else {
    rgb = ToOpaqueRgb32(img);
    if (!rgb.isNull()) BlackenUnwritten(rgb, img, second);
  }
  if (rgb.isNull()) return fail("out of memory");
  // Qt's GIF reader clears its canvas to zero, which RGB32 takes for a clear alpha.
  if (h.kind == Kind::kGif) MakeOpaque(rgb);

  out.bmp.pixels = std::move(rgb);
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
  } else if (uint64_t(bmp_.size.w) * uint64_t(bmp_.size.h) * 8 <= QtImaging::kDecodeBudget) {
    // The full decode has no room: the reduced pixels scaled up still give the right size.
    bmp_.pixels = bmp_.pixels.scaled(bmp_.size.w, bmp_.size.h, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
  } else {
    return;  // nor for an enlargement: the reduced pixels are all there is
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

// The Qt imaging component on real files: the committed fixtures (tiny, one per format
// and depth that matters), damaged and crafted files made from them at test time, and
// photo-like JPEGs generated here for the decode-hint and responsiveness checks.
#include "qt/imaging/qt_imaging.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "qt/imaging/area_scale.h"

namespace bf::qt {
namespace {

using Clock = std::chrono::steady_clock;

std::string Fixture(const std::string& name) {
  return std::string(BF_SOURCE_DIR) + "/tests/fixtures/images/" + name;
}

QByteArray ReadBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
  return f.readAll();
}

void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
  ASSERT_EQ(f.write(bytes), bytes.size());
}

void Put16Le(QByteArray& b, int at, uint32_t v) {
  b[at] = char(v & 255);
  b[at + 1] = char(v >> 8 & 255);
}
void Put32Le(QByteArray& b, int at, uint32_t v) {
  Put16Le(b, at, v & 0xFFFF);
  Put16Le(b, at + 2, v >> 16);
}

// Smooth colour fields with texture and a little noise: compresses and decodes like a
// photo rather than like a flat test card.
QImage PhotoLike(int w, int h, uint32_t seed = 1) {
  QImage img(w, h, QImage::Format_RGB32);
  uint32_t s = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      const int n = int(s & 15) - 8;
      const int r = 128 + int(100 * std::sin(3.0 * x / w + 1.0 * y / h)) + ((x / 7 + y / 5) % 9) * 2;
      const int g = 128 + int(90 * std::cos(2.0 * y / h - 2.5 * x / w));
      const int b = (x * 255 / w + y * 255 / h) / 2;
      row[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
    }
  }
  return img;
}

void WriteJpeg(const QImage& img, const std::string& path, bool progressive = false) {
  QImageWriter w(QString::fromStdString(path), "jpeg");
  w.setQuality(90);
  w.setProgressiveScanWrite(progressive);
  ASSERT_TRUE(w.write(img)) << w.errorString().toStdString();
}

Surface Pixels(const ImageInstance& img) {
  Surface s;
  img.HandOver(s);
  return s;
}

uint32_t Channel(uint32_t c, int i) { return (c >> (16 - 8 * i)) & 255; }

struct Diff {
  double mean = 0;  // per channel
  int max = 0;
};

Diff Compare(const Surface& a, const Surface& b) {
  Diff d;
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return {1e9, 255};
  double sum = 0;
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      for (int c = 0; c < 3; ++c) {
        int e = std::abs(int(Channel(a.Pixel(x, y), c)) - int(Channel(b.Pixel(x, y), c)));
        sum += e;
        d.max = std::max(d.max, e);
      }
  d.mean = sum / (3.0 * a.width() * a.height());
  return d;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(Channel(a, c)) - int(Channel(b, c))) > tolerance) return false;
  return true;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Temp(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  std::unique_ptr<ImageInstance> Loaded(const std::string& path, Size hint = {}) {
    auto img = imaging_.Create();
    img->SetDecodeHint(hint);
    std::string error;
    EXPECT_TRUE(img->Load(path, &error)) << path << ": " << error;
    return img;
  }
  static QtImage& Qt(ImageInstance& i) { return static_cast<QtImage&>(i); }

  QTemporaryDir dir_;
  QtImaging imaging_{{12, 15}};  // unequal ratios show which side is which
};

// ---------------------------------------------------------------------------------------
// Every format and depth the fixtures hold.

struct Probe {
  Point at;
  uint32_t rgb;
};
constexpr uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
constexpr uint32_t kBlackPixel = 0xFF000000u;  // as a surface holds it

struct FormatCase {
  const char* file;
  Size size;
  int32_t bpp;
  int tolerance;
  std::vector<Probe> probes;
};

const std::vector<Probe> kQuad = {{{5, 5}, kRed}, {{42, 5}, kLime}, {{5, 26}, kBlue}, {{42, 26}, kWhite}};
const std::vector<Probe> kChecker = {{{5, 5}, kBlack}, {{42, 5}, kWhite}, {{5, 26}, kWhite}, {{42, 26}, kBlack}};

const FormatCase kFormats[] = {
    {"quad24.bmp", {48, 32}, 24, 0, kQuad},
    {"mono1.bmp", {48, 32}, 1, 0, kChecker},
    {"quad4.bmp", {48, 32}, 4, 0, kQuad},
    {"quad8rle.bmp", {48, 32}, 8, 0, kQuad},
    {"quad.jpg", {48, 32}, 24, 12, kQuad},
    {"quad_prog.jpg", {48, 32}, 24, 12, kQuad},
    {"gray.jpg", {48, 32}, 8, 6, {{{24, 0}, 0x040404}, {{24, 31}, 0xFBFBFB}}},
    {"pal256.gif", {16, 16}, 8, 0, {{{0, 0}, 0x000000}, {{15, 0}, 0xFF0078}, {{0, 15}, 0x00FF78}, {{15, 15}, 0xFFFFF0}}},
    {"trans.gif", {8, 8}, 8, 0, {{{1, 1}, kBlack}, {{6, 6}, kRed}}},  // transparent shows as black
    {"quad48.tif", {48, 32}, 48, 0, kQuad},
    {"quad_cmyk.tif", {48, 32}, 32, 3, kQuad},
    {"mono1.tif", {48, 32}, 1, 0, kChecker},
};

// PNG and WebP, the formats beyond BMP, GIF, JPEG and TIFF (read under their own names).
const FormatCase kMoreFormats[] = {
    {"quad.png", {48, 32}, 24, 0, kQuad},
    {"quad_pal.png", {48, 32}, 8, 0, kQuad},
    {"quad48.png", {48, 32}, 48, 0, kQuad},
    // The white quarter is transparent: black, as over the saver's background.
    {"quad_alpha.png", {48, 32}, 32, 0, {{{5, 5}, kRed}, {{42, 5}, kLime}, {{5, 26}, kBlue}, {{42, 26}, kBlack}}},
    {"quad.webp", {48, 32}, 24, 24, kQuad},
    {"quad_lossless.webp", {48, 32}, 24, 0, kQuad},
    // The first frame of an animation: red in its top left quarter, nothing elsewhere.
    {"anim.webp", {48, 32}, 32, 0, {{{5, 5}, kRed}, {{23, 15}, kRed}, {{24, 15}, kBlack}, {{42, 26}, kBlack}}},
};

TEST_F(ImagingTest, EveryFormatLoadsWithItsSizeDepthAndColours) {
  std::vector<FormatCase> all(std::begin(kFormats), std::end(kFormats));
  all.insert(all.end(), std::begin(kMoreFormats), std::end(kMoreFormats));
  for (const FormatCase& c : all) {
    SCOPED_TRACE(c.file);
    auto img = Loaded(Fixture(c.file));
    ASSERT_TRUE(img->HasImage());
    EXPECT_EQ(img->PixelSize(), c.size);
    EXPECT_EQ(img->BitsPerPixel(), c.bpp);
    EXPECT_EQ(img->DisplaySize(), (Size{c.size.w * 12, c.size.h * 15}));
    Surface s = Pixels(*img);
    ASSERT_EQ(s.width(), c.size.w);
    ASSERT_EQ(s.height(), c.size.h);
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(s.Pixel(p.at.x, p.at.y), p.rgb, c.tolerance))
          << "at " << p.at.x << "," << p.at.y << ": " << Hex(s.Pixel(p.at.x, p.at.y)) << " want " << Hex(p.rgb);
    for (uint32_t px : s.pixels()) ASSERT_EQ(px >> 24, 0xFFu) << "surfaces are opaque";
  }
}

TEST_F(ImagingTest, ExifRotatedPhotoComesUpright) {
  // Stored 320 x 192 with red, lime / blue, white quadrants; orientation 6 turns it a
  // quarter clockwise, so upright it is 192 x 320 with blue top left and red top right.
  auto img = Loaded(Fixture("quad_rot6.jpg"));
  EXPECT_EQ(img->PixelSize(), (Size{192, 320}));
  Surface s = Pixels(*img);
  EXPECT_TRUE(Near(s.Pixel(10, 10), kBlue, 12)) << Hex(s.Pixel(10, 10));
  EXPECT_TRUE(Near(s.Pixel(181, 10), kRed, 12)) << Hex(s.Pixel(181, 10));
  EXPECT_TRUE(Near(s.Pixel(10, 309), kWhite, 12)) << Hex(s.Pixel(10, 309));
  EXPECT_TRUE(Near(s.Pixel(181, 309), kLime, 12)) << Hex(s.Pixel(181, 309));
}

// ---------------------------------------------------------------------------------------
// Damaged, foreign and hostile files: a clean failure with a reason, the earlier
// bitmap kept.

QByteArray Scrambled(QByteArray b, int from, int to) {
  uint32_t s = 12345;
  for (int i = from; i < std::min(to, int(b.size())); ++i) {
    s = s * 1103515245u + 12345u;
    b[i] = char(s >> 16);
  }
  return b;
}

TEST_F(ImagingTest, DamagedFilesOfEveryFormatFailCleanly) {
  struct Damage {
    const char* name;
    QByteArray (*make)(const QByteArray&);
  };
  const Damage damages[] = {
      {"empty", [](const QByteArray&) { return QByteArray(); }},
      {"half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
      {"header", [](const QByteArray& b) { return Scrambled(b, 4, 40); }},
  };
  // Cutting the last bytes leaves the decoders a nearly whole picture that they would
  // show with a grey or black end; only a completeness check tells.
  const Damage tail = {"tail", [](const QByteArray& b) { return b.left(b.size() - 3); }};
  const char* files[] = {"quad24.bmp", "mono1.bmp", "quad4.bmp", "quad8rle.bmp", "quad.jpg", "quad_prog.jpg",
                         "pal256.gif", "quad48.tif", "quad_cmyk.tif", "quad_rot6.jpg"};
  for (const char* file : files) {
    const QByteArray good = ReadBytes(Fixture(file));
    const bool tiff = QByteArray(file).endsWith(".tif");
    std::vector<Damage> all(std::begin(damages), std::end(damages));
    if (!tiff) all.push_back(tail);  // a TIFF's last bytes are its directory, not pixels
    for (const Damage& d : all) {
      SCOPED_TRACE(std::string(file) + " " + d.name);
      const std::string path = Temp(std::string(d.name) + "_" + file);
      WriteBytes(path, d.make(good));
      auto img = Loaded(Fixture("pal256.gif"));
      std::string error;
      EXPECT_FALSE(img->Load(path, &error));
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(img->PixelSize(), (Size{16, 16})) << "the earlier bitmap stays";
      auto fresh = imaging_.Create();
      EXPECT_FALSE(fresh->Load(path));
      EXPECT_FALSE(fresh->HasImage());
      EXPECT_FALSE(static_cast<QtImage&>(*fresh).LastError().empty());
    }
  }
}

TEST_F(ImagingTest, MissingForeignAndFolderPathsFail) {
  const std::string png = Temp("really_a_png.jpg");
  QImage small(4, 4, QImage::Format_RGB32);
  small.fill(Qt::white);  // saved uninitialised, it would trip valgrind inside libpng
  ASSERT_TRUE(small.save(QString::fromStdString(png), "png"));
  const std::string text = Temp("notes.bmp");
  WriteBytes(text, "just some words, not a picture at all");
  for (const std::string& path : {Temp("nothing_here.jpg"), png, text, dir_.path().toStdString()}) {
    SCOPED_TRACE(path);
    auto img = imaging_.Create();
    std::string error;
    EXPECT_FALSE(img->Load(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(img->HasImage());
  }
}

// Headers announcing pictures far beyond any memory, with hardly any data behind them.
QByteArray HugeBmp(uint32_t w, uint32_t h) {
  QByteArray b(54 + 1024 + 4, '\0');
  b[0] = 'B', b[1] = 'M';
  Put32Le(b, 2, uint32_t(b.size()));
  Put32Le(b, 10, 54 + 1024);
  Put32Le(b, 14, 40);
  Put32Le(b, 18, w);
  Put32Le(b, 22, h);
  Put16Le(b, 26, 1);
  Put16Le(b, 28, 8);
  Put32Le(b, 30, 1);  // RLE8: the header's small data size is all it needs
  Put32Le(b, 34, 4);
  b[54 + 1024 + 2] = 0, b[54 + 1024 + 3] = 1;  // end of bitmap
  return b;
}

QByteArray HugeGif(uint16_t w, uint16_t h) {
  QByteArray b("GIF89a");
  auto le = [&](uint16_t v) { b.append(char(v & 255)).append(char(v >> 8)); };
  le(w), le(h);
  b.append(char(0x80)).append('\0').append('\0');      // 2-colour global table
  b.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
  b.append(char(0x2C));
  le(0), le(0), le(w), le(h);
  b.append('\0');
  b.append(char(2)).append(char(2)).append(char(0x4C)).append(char(0x01)).append('\0');  // tiny LZW
  b.append(char(0x3B));
  return b;
}

QByteArray HugeTiff(uint32_t w, uint32_t h) {
  QByteArray b("II*\0", 4);
  b.append(QByteArray(4, '\0'));
  Put32Le(b, 4, 8);
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                 {273, 4, 200}, {277, 3, 1}, {278, 4, h}, {279, 4, 16}};
  QByteArray ifd(2 + 12 * 9 + 4, '\0');
  Put16Le(ifd, 0, 9);
  for (int i = 0; i < 9; ++i) {
    Put16Le(ifd, 2 + 12 * i, entries[i].tag);
    Put16Le(ifd, 4 + 12 * i, entries[i].type);
    Put32Le(ifd, 6 + 12 * i, 1);
    if (entries[i].type == 3)
      Put16Le(ifd, 10 + 12 * i, entries[i].value);
    else
      Put32Le(ifd, 10 + 12 * i, entries[i].value);
  }
  b.append(ifd);
  b.append(QByteArray(200 + 16 - b.size(), '\0'));
  return b;
}

// A real JPEG whose frame header is made to announce w x h.
QByteArray JpegClaiming(const std::string& fixture, uint16_t w, uint16_t h) {
  QByteArray b = ReadBytes(Fixture(fixture));
  for (int i = 2; i + 9 < b.size(); ++i) {
    const uchar m = uchar(b[i + 1]);
    if (uchar(b[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      b[i + 5] = char(h >> 8), b[i + 6] = char(h & 255);
      b[i + 7] = char(w >> 8), b[i + 8] = char(w & 255);
      return b;
    }
  }
  ADD_FAILURE() << "no frame header in " << fixture;
  return b;
}

TEST_F(ImagingTest, AbsurdDimensionsFailQuicklyWithoutTheMemory) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Size hint;
    bool ownCheck;  // refused by this component's limits rather than by the decoder
  } cases[] = {
      {"huge.bmp", HugeBmp(60000, 60000), {}, false},  // Qt's BMP reader refuses it first
      {"huge.gif", HugeGif(60000, 60000), {}, true},
      {"huge.tif", HugeTiff(60000, 60000), {}, true},
      {"huge.jpg", JpegClaiming("quad.jpg", 60000, 60000), {}, true},
      // Under the pixel cap but beyond one decode's memory.
      {"big.bmp", HugeBmp(16000, 16000), {}, true},
      {"big.gif", HugeGif(16000, 16000), {}, true},
      {"big.jpg", JpegClaiming("quad.jpg", 16000, 16000), {}, true},
      // A hint shrinks a baseline decode, but a progressive one keeps every coefficient
      // of the full picture in memory whatever the output scale.
      {"big_prog.jpg", JpegClaiming("quad_prog.jpg", 15000, 15000), {1920, 1080}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp(c.name);
    WriteBytes(path, c.bytes);
    auto img = imaging_.Create();
    img->SetDecodeHint(c.hint);
    std::string error;
    const auto start = Clock::now();
    EXPECT_FALSE(img->Load(path, &error));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(error.empty());
    if (c.ownCheck) {
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
    EXPECT_LT(seconds, 5.0) << "refused from the header, not after trying";
    EXPECT_FALSE(img->HasImage());
  }
}

// ---------------------------------------------------------------------------------------
// Pixels a file does not give are black, whatever the memory held before: an RLE bitmap
// that ends at once or jumps, a GIF frame smaller than its screen or whose codes stop
// early. No palette entry of these files is black, so black can only come from the
// component.

// A GIF of a screen with one frame: the background index and every palette entry are
// bright, the frame covers `frame` and its codes give `given` pixels of index 1, red
// (then the end code). Codes stay at 3 bits: a clear code before each pixel keeps the
// table from growing.
QByteArray PartialGif(Size screen, Rect frame, int given) {
  QByteArray b("GIF89a");
  auto le = [&](int v) { b.append(char(v & 255)).append(char(v >> 8 & 255)); };
  le(screen.w), le(screen.h);
  b.append(char(0x81)).append(char(2)).append('\0');  // 4-colour global table, background 2
  b.append(QByteArray("\xFF\xFF\xFF\xFF\x00\x00\x00\xFF\x00\x20\x40\xFF", 12));
  b.append(char(0x2C));
  le(frame.x), le(frame.y), le(frame.w), le(frame.h);
  b.append('\0');
  std::vector<int> codes;
  for (int i = 0; i < given; ++i) codes.insert(codes.end(), {4, 1});
  codes.push_back(5);
  QByteArray lzw;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= uint32_t(c) << bits, bits += 3;
    for (; bits >= 8; bits -= 8, acc >>= 8) lzw.append(char(acc & 255));
  }
  if (bits) lzw.append(char(acc & 255));
  b.append(char(2));  // minimum code size
  for (int at = 0; at < lzw.size(); at += 255) {
    const QByteArray block = lzw.mid(at, 255);
    b.append(char(block.size())).append(block);
  }
  b.append('\0').append(char(0x3B));
  return b;
}

// Leaves freed memory full of a bright colour in blocks of the sizes a decode of `size`
// asks for, so that pixels a decoder skips would show it.
void DirtyTheHeap(Size size) {
  std::vector<QImage> held;
  for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_Indexed8, QImage::Format_RGB32,
                           QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Indexed8}) {
    QImage img(size.w, size.h, f);
    if (f == QImage::Format_Indexed8) {
      img.setColorCount(256);
      img.fill(7);
    } else {
      img.fill(0xFF40C0E0u);
    }
    held.push_back(img);
  }
}

TEST_F(ImagingTest, PixelsAFileDoesNotGiveAreBlack) {
  struct Run {
    Point at;
    int w;
    uint32_t rgb;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    Size size;
    std::vector<Run> given;  // the pixels the file gives; every other pixel is black
  };
  std::vector<Case> cases = {
      // The data ends at once (00 01).
      {"rle8_nodata.bmp", ReadBytes(Fixture("rle8_nodata.bmp")), {300, 300}, {}},
      // A delta jump, an early end of line, a delta down two rows, an early end.
      {"rle4_gaps.bmp", ReadBytes(Fixture("rle4_gaps.bmp")), {32, 16},
       {{{0, 15}, 8, kRed}, {{16, 15}, 8, kLime}, {{0, 14}, 4, kBlue}, {{4, 12}, 4, 0xFFFF00}}},
      // The frame covers the middle of the screen only; its codes fill it.
      {"frame.gif", PartialGif({40, 30}, {10, 5, 20, 10}, 200), {40, 30}, {}},
      // The codes stop after 30 of the frame's 400 pixels.
      {"early.gif", PartialGif({40, 30}, {0, 0, 40, 10}, 30), {40, 30}, {{{0, 0}, 30, kRed}}},
  };
  for (int y = 5; y < 15; ++y) cases[2].given.push_back({{10, y}, 20, kRed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp(c.name);
    WriteBytes(path, c.bytes);
    Surface want(c.size.w, c.size.h, kBlackPixel);
    for (const Run& r : c.given)
      for (int x = r.at.x; x < r.at.x + r.w; ++x) want.SetPixel(x, r.at.y, 0xFF000000u | r.rgb);
    // The same instance showed a bright picture of that size before.
    const std::string before = Temp("before.bmp");
    QImage bright(c.size.w, c.size.h, QImage::Format_RGB32);
    bright.fill(0xFF40C0E0u);
    ASSERT_TRUE(bright.save(QString::fromStdString(before), "bmp"));
    auto img = Loaded(before);
    for (int round = 0; round < 3; ++round) {
      DirtyTheHeap(c.size);
      std::string error;
      ASSERT_TRUE(img->Load(path, &error)) << error;
      ASSERT_EQ(img->PixelSize(), c.size);
      const Surface s = Pixels(*img);
      int wrong = 0;
      for (int32_t y = 0; y < c.size.h; ++y)
        for (int32_t x = 0; x < c.size.w; ++x)
          if (s.Pixel(x, y) != want.Pixel(x, y) && wrong++ < 5)
            ADD_FAILURE() << "at " << x << "," << y << ": " << Hex(s.Pixel(x, y)) << " want " << Hex(want.Pixel(x, y));
      EXPECT_EQ(wrong, 0) << "pixels not as the file gives them";
      // Converted for a 16-bit screen, black stays black.
      auto copy = imaging_.Create();
      copy->CopyFrom(*img);
      ASSERT_TRUE(copy->SetBitsPerPixel(16));
      EXPECT_TRUE(Pixels(*copy).SamePixels(want));
    }
  }
}

// Files whose decoder would leave pixels to chance in a way the prefill cannot catch:
// libtiff's RGBA reader carries on past a strip of no bytes with whatever its own buffer
// held (memory of earlier pictures), so such a TIFF is refused; libjpeg fills the rest
// of a scan that ends early itself, the same every time. Either way nothing of what the
// memory held before shows.
TEST_F(ImagingTest, PartialFilesShowNothingOfEarlierMemory) {
  struct Case {
    const char* file;
    bool shown;
  } cases[] = {
      {"tiff_nostrip.tif", false},
      {"jpeg_cut_eoi.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Surface first;
    for (uint32_t dirt : {0xFF40C0E0u, 0xFF123456u}) {
      QImage bright(48, 32, QImage::Format_RGB32);
      bright.fill(dirt);
      const std::string before = Temp("before.bmp");
      ASSERT_TRUE(bright.save(QString::fromStdString(before), "bmp"));
      auto img = Loaded(before);
      DirtyTheHeap({48, 32});
      std::string error;
      const bool ok = img->Load(Fixture(c.file), &error);
      ASSERT_EQ(ok, c.shown) << error;
      if (!ok) {
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        EXPECT_EQ(img->PixelSize(), (Size{48, 32})) << "the earlier bitmap stays";
        continue;
      }
      const Surface s = Pixels(*img);
      EXPECT_EQ(std::count(s.pixels().begin(), s.pixels().end(), dirt), 0);
      if (first.empty())
        first = s;
      else
        EXPECT_TRUE(s.SamePixels(first)) << "pixels depend on what the memory held";
    }
  }
}

// ---------------------------------------------------------------------------------------
// The memory budget: no picture takes more than 224 MiB to decode. The hostile fixtures
// announce hundreds of megabytes in a few bytes and are refused from their headers
// (the saver then says "Can not display ..."), except that a JPEG decodes at a reduced
// scale when the saver says what size it needs, so any JPEG still shows.

TEST_F(ImagingTest, PicturesOverTheBudgetFailAndJpegsShrinkInstead) {
  struct Case {
    const char* file;
    Size hint;
    Size decoded;  // empty: refused
    Size size;     // the picture's own
  } cases[] = {
      {"gif_8000.gif", {}, {}, {}},            // 35 bytes; 256 MB (244 MiB) as RGB32 alone
      {"gif_8000.gif", {1920, 1080}, {}, {}},  // only a JPEG shrinks
      {"rle8_9000.bmp", {}, {}, {}},           // 1,080 bytes; 324 MB as RGB32
      {"rle8_9000.bmp", {1920, 1080}, {}, {}},
      {"g4_10000.tif", {}, {}, {}},            // 1,387 bytes; 400 MB as RGB32
      // Kilobytes whose strips (tiles) all share the same few hundred bytes.
      {"tiff_rgb_10000.tif", {1920, 1080}, {}, {}},   // 400 MB
      {"tiff_gray_12000.tif", {1920, 1080}, {}, {}},  // 144 MB grey, 576 MB as RGB32
      {"tiff_tiled_8000.tif", {1920, 1080}, {}, {}},  // 256 MB
      {"tiff_rgb_5000.tif", {1920, 1080}, {5000, 5000}, {5000, 5000}},  // 100 MB: shown
      {"jpeg_16384.jpg", {}, {}, {}},          // 355 bytes; a gigabyte at full scale
      {"jpeg_16384.jpg", {1920, 1080}, {1080, 1080}, {16384, 16384}},  // straight at the fitted size
      {"jpeg_16384.jpg", {8000, 8000}, {4096, 4096}, {16384, 16384}},  // a half would not fit the budget
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " hint " + std::to_string(c.hint.w));
    auto img = imaging_.Create();
    img->SetDecodeHint(c.hint);
    std::string error;
    const auto start = Clock::now();
    const bool ok = img->Load(Fixture(c.file), &error);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (c.decoded.w == 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
      EXPECT_LT(seconds, 2.0) << "refused from the header";
      EXPECT_FALSE(img->HasImage());
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(img->PixelSize(), c.size);
    EXPECT_EQ(Qt(*img).DecodedSize(), c.decoded);
    // Fitted to a 1080-line screen as the loader does, from the reduced pixels.
    ASSERT_TRUE(img->Resize(1080, 1080));
    const Surface s = Pixels(*img);
    EXPECT_EQ(s.width(), 1080);
    if (std::string(c.file) == "tiff_rgb_5000.tif") {
      // Every strip decoded: the far corner has the colour too.
      EXPECT_EQ(s.Pixel(1079, 1079), 0xFFC86432u) << Hex(s.Pixel(1079, 1079));
    }
  }
}

// ---------------------------------------------------------------------------------------
// The decode hint: a reduced JPEG decode that still fits exactly as a full one would.

class HintTest : public ImagingTest {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    for (Size s : {Size{1200, 800}, Size{1203, 797}, Size{800, 1200}})
      WriteJpeg(PhotoLike(s.w, s.h), Path(s));
  }
  static void TearDownTestSuite() { delete dir; }
  static std::string Path(Size s) {
    return dir->filePath(QString("photo_%1x%2.jpg").arg(s.w).arg(s.h)).toStdString();
  }
  static Size Fit(Size box, Size img) { return FitInBox(box, img); }
  static QTemporaryDir* dir;
};
QTemporaryDir* HintTest::dir = nullptr;

TEST_F(HintTest, ReducedDecodeIsTheFittedSizeAndLooksLikeAFullDecode) {
  struct Case {
    Size file, box, decoded;
  } cases[] = {
      {{1200, 800}, {300, 200}, {300, 200}},     // exactly a quarter
      {{1200, 800}, {1920, 1080}, {1200, 800}},  // fits already: nothing to gain
      {{1200, 800}, {1000, 1000}, {1000, 667}},  // between the DCT scales: at 7/8, averaged down
      {{1200, 800}, {500, 400}, {500, 333}},     // from the half
      {{1203, 797}, {140, 100}, {140, 93}},      // from an eighth
      {{800, 1200}, {160, 160}, {107, 160}},     // portrait: fitted height 160
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.file.w) + "x" + std::to_string(c.file.h) + " into " +
                 std::to_string(c.box.w) + "x" + std::to_string(c.box.h));
    const Size fit = Fit(c.box, c.file);
    auto hinted = Loaded(Path(c.file), c.box);
    EXPECT_EQ(hinted->PixelSize(), c.file) << "the file's size until a Resize";
    EXPECT_EQ(Qt(*hinted).DecodedSize(), c.decoded);
    EXPECT_GE(c.decoded.w, fit.w);
    EXPECT_GE(c.decoded.h, fit.h);
    ASSERT_TRUE(hinted->Resize(fit.w, fit.h));
    EXPECT_EQ(hinted->PixelSize(), fit);

    auto full = Loaded(Path(c.file));
    ASSERT_TRUE(full->Resize(fit.w, fit.h));
    const Diff d = Compare(Pixels(*hinted), Pixels(*full));
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LE(d.max, 48);
  }
}

TEST_F(HintTest, HintAppliesToTheUprightPictureOfARotatedPhoto) {
  // Upright 192 x 320 into 30 x 40 fits as 24 x 40; the eighth-scale decode is 40 x 24
  // as stored, 24 x 40 upright. Taken in the wrong orientation it would be 24 x 14.
  auto img = Loaded(Fixture("quad_rot6.jpg"), {30, 40});
  EXPECT_EQ(img->PixelSize(), (Size{192, 320}));
  EXPECT_EQ(Qt(*img).DecodedSize(), (Size{24, 40}));
  ASSERT_TRUE(img->Resize(24, 40));
  Surface s = Pixels(*img);
  EXPECT_TRUE(Near(s.Pixel(2, 2), kBlue, 40)) << Hex(s.Pixel(2, 2));
  EXPECT_TRUE(Near(s.Pixel(21, 2), kRed, 40)) << Hex(s.Pixel(21, 2));
  EXPECT_TRUE(Near(s.Pixel(2, 37), kWhite, 40)) << Hex(s.Pixel(2, 37));
  EXPECT_TRUE(Near(s.Pixel(21, 37), kLime, 40)) << Hex(s.Pixel(21, 37));
}

TEST_F(HintTest, EveryExifOrientationComesUprightFromTheFittedDecode) {
  // Four quadrants of their own colour, stored turned or mirrored as each EXIF
  // orientation says; decoded to a fitted size and in full (Qt's reader turns those),
  // both fitted, they must agree.
  QImage stored(96, 64, QImage::Format_RGB32);
  const QRgb colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) stored.setPixel(x, y, colours[(y < 32 ? 0 : 2) + (x < 48 ? 0 : 1)]);
  QByteArray plain;
  QBuffer buf(&plain);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stored.save(&buf, "JPEG", 95));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    // APP1 "Exif", a little-endian TIFF header and one entry: Orientation (0x0112).
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0,
                                  0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0,
                                  0, 0, 0, 0};
    QByteArray bytes = plain;
    bytes.insert(2, reinterpret_cast<const char*>(exif), int(sizeof exif));
    const std::string path = dir->filePath(QString("quad_exif%1.jpg").arg(orientation)).toStdString();
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Where the stored quadrants (red, lime / blue, white) stand upright.
    const uint32_t upright4[8][4] = {
        {kRed, kLime, kBlue, kWhite}, {kLime, kRed, kWhite, kBlue}, {kWhite, kBlue, kLime, kRed},
        {kBlue, kWhite, kRed, kLime}, {kRed, kBlue, kLime, kWhite}, {kBlue, kRed, kWhite, kLime},
        {kWhite, kLime, kBlue, kRed}, {kLime, kWhite, kRed, kBlue}};
    // Half: a scale of its own; two thirds and a third: averaged down from the full
    // size and from the half.
    for (const auto& [num, den] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{1, 3}}) {
      SCOPED_TRACE("fitted to " + std::to_string(num) + "/" + std::to_string(den));
      auto full = Loaded(path);
      const Size upright = full->PixelSize();
      EXPECT_EQ(upright, orientation >= 5 ? (Size{64, 96}) : (Size{96, 64}));
      const Size box{upright.w * num / den, upright.h * num / den};
      const Size fit = Fit(box, upright);
      auto fitted = Loaded(path, box);
      EXPECT_EQ(Qt(*fitted).DecodedSize(), fit);
      ASSERT_TRUE(full->Resize(fit.w, fit.h));
      ASSERT_TRUE(fitted->Resize(fit.w, fit.h));
      const Surface a = Pixels(*fitted), b = Pixels(*full);
      int corner = 0;
      for (const Point p : {Point{4, 4}, Point{fit.w - 5, 4}, Point{4, fit.h - 5}, Point{fit.w - 5, fit.h - 5}}) {
        EXPECT_TRUE(Near(a.Pixel(p.x, p.y), b.Pixel(p.x, p.y), 40)) << p.x << "," << p.y << " " << Hex(a.Pixel(p.x, p.y))
                                                                   << " against " << Hex(b.Pixel(p.x, p.y));
        const uint32_t want = upright4[orientation - 1][corner++];
        EXPECT_TRUE(Near(a.Pixel(p.x, p.y), want, 40)) << p.x << "," << p.y << " " << Hex(a.Pixel(p.x, p.y))
                                                       << " against " << Hex(want);
      }
    }
  }
}

// APP1 "Exif" around a TIFF header of either byte order and its directories, one after
// another from offset 8, each a list of {tag, type, count, value} entries.
QByteArray ExifApp1(bool big, const std::vector<std::vector<std::array<uint32_t, 4>>>& ifds,
                    uint32_t firstOffset = 8) {
  QByteArray t(8, '\0');
  auto put = [&](int at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) t[at + k] = char(v >> (8 * (big ? n - 1 - k : k)));
  };
  t[0] = t[1] = big ? 'M' : 'I';
  put(2, 0x2A, 2);
  put(4, firstOffset, 4);
  for (size_t d = 0; d < ifds.size(); ++d) {
    const int at = int(t.size());
    t.resize(at + 2 + 12 * int(ifds[d].size()) + 4);
    put(at, uint32_t(ifds[d].size()), 2);
    for (size_t i = 0; i < ifds[d].size(); ++i) {
      const auto& [tag, type, count, value] = ifds[d][i];
      const int e = at + 2 + 12 * int(i);
      put(e, tag, 2);
      put(e + 2, type, 2);
      put(e + 4, count, 4);
      put(e + 8, value, type == 3 ? 2 : 4);
    }
    put(int(t.size()) - 4, d + 1 < ifds.size() ? uint32_t(t.size()) : 0, 4);
  }
  QByteArray seg("\xFF\xE1\0\0Exif\0\0", 10);
  seg[2] = char((t.size() + 8) >> 8);
  seg[3] = char((t.size() + 8) & 0xFF);
  return seg + t;
}

TEST_F(HintTest, EveryExifVariantTurnsAsQtsReaderTurnsIt) {
  // The header and the turn are read without Qt's reader; its reading is the reference.
  QImage stored(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) stored.setPixel(x, y, (y < 16 ? 0xFFFF0000u : 0xFF0000FFu) | (x < 24 ? 0 : 0xFF00));
  QByteArray plain;
  QBuffer buf(&plain);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stored.save(&buf, "JPEG", 95));
  const int afterApp0 = 4 + (uint8_t(plain[4]) << 8 | uint8_t(plain[5]));  // Qt writes JFIF first
  ASSERT_EQ(uint8_t(plain[3]), 0xE0);
  const std::array<uint32_t, 4> other{0x010F, 2, 4, 0};  // Make: not the orientation
  const QByteArray xmp("\xFF\xE1\0\x10http://ns.ado", 18);
  struct Case {
    const char* what;
    QByteArray segments;
    int at;  // where they go
    bool turned;
  } cases[] = {
      {"little-endian, turned a quarter", ExifApp1(false, {{{0x0112, 3, 1, 6}}}), 2, true},
      {"big-endian, turned back", ExifApp1(true, {{other, {0x0112, 3, 1, 8}}}), 2, true},
      {"big-endian, mirrored", ExifApp1(true, {{{0x0112, 3, 1, 2}}}), 2, false},
      {"after the JFIF segment, turned half", ExifApp1(false, {{{0x0112, 3, 1, 3}}}), afterApp0, false},
      {"in the second directory", ExifApp1(false, {{other}, {{0x0112, 3, 1, 5}}}), 2, true},
      {"behind another APP1", xmp + ExifApp1(false, {{{0x0112, 3, 1, 6}}}), 2, false},
      {"as a long", ExifApp1(false, {{{0x0112, 4, 1, 6}}}), 2, false},
      {"two values", ExifApp1(false, {{{0x0112, 3, 2, 6}}}), 2, false},
      {"out of range", ExifApp1(false, {{{0x0112, 3, 1, 9}}}), 2, false},
      {"a directory past the end", ExifApp1(false, {{{0x0112, 3, 1, 6}}}, 4000), 2, false},
      {"a directory before the header's end", ExifApp1(false, {{{0x0112, 3, 1, 6}}}, 4), 2, false},
      {"cut short", ExifApp1(false, {{{0x0112, 3, 1, 6}}}).left(20), 2, false},
  };
  // The last one's segment ends, as its length says, inside its directory.
  cases[std::size(cases) - 1].segments[3] = char(cases[std::size(cases) - 1].segments.size() - 2);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes = plain;
    bytes.insert(c.at, c.segments);
    const std::string path = dir->filePath(QString("exif_variant%1.jpg").arg(n++)).toStdString();
    WriteBytes(path, bytes);
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    const QImage want = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(want.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(want.width() == 32, c.turned);
    auto ours = Loaded(path);
    ASSERT_TRUE(ours->HasImage());
    ASSERT_EQ(ours->PixelSize(), (Size{want.width(), want.height()}));
    const Surface s = Pixels(*ours);
    int differ = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) differ += s.Pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(HintTest, ACmykJpegIsDecodedByQtsReaderAsBefore) {
  // libjpeg gives no RGB of CMYK: Qt's reader decodes it, as it did every JPEG before.
  const std::string path = Fixture("quad_cmyk.jpg");
  QImageReader reader(QString::fromStdString(path));
  const QImage want = reader.read().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull());
  for (const Size hint : {Size{}, Size{24, 16}}) {
    auto ours = Loaded(path, hint);
    ASSERT_TRUE(ours->HasImage());
    ASSERT_EQ(ours->PixelSize(), (Size{48, 32}));
    if (hint.w == 0) {
      const Surface s = Pixels(*ours);
      int differ = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) differ += s.Pixel(x, y) != want.pixel(x, y);
      EXPECT_EQ(differ, 0);
    }
    ASSERT_TRUE(ours->Resize(24, 16));
    const Surface small = Pixels(*ours);
    for (const Point p : {Point{2, 2}, Point{21, 2}, Point{2, 13}, Point{21, 13}})
      EXPECT_TRUE(Near(small.Pixel(p.x, p.y), want.pixel(p.x * 2 + 1, p.y * 2 + 1), 40))
          << p.x << "," << p.y << " " << Hex(small.Pixel(p.x, p.y));
  }
}

TEST_F(HintTest, PixelsNeededBeforeAResizeAreTheFullDecode) {
  const std::string path = Path({1200, 800});
  auto plain = Loaded(path);
  const Surface want = Pixels(*plain);

  auto handed = Loaded(path, {300, 200});
  EXPECT_TRUE(Pixels(*handed).SamePixels(want));

  auto saved = Loaded(path, {300, 200});
  ASSERT_TRUE(saved->SaveBmp(Temp("full.bmp"), 24));
  EXPECT_EQ(QImageReader(QString::fromStdString(Temp("full.bmp"))).size(), QSize(1200, 800));

  // A conversion made on the reduced pixels is made again on the full ones.
  auto converted = Loaded(path, {300, 200});
  ASSERT_TRUE(converted->SetBitsPerPixel(16));
  ASSERT_TRUE(plain->SetBitsPerPixel(16));
  EXPECT_TRUE(Pixels(*converted).SamePixels(Pixels(*plain)));
  EXPECT_EQ(converted->BitsPerPixel(), 16);

  // A copy of a reduced instance is no different.
  auto copy = imaging_.Create();
  copy->CopyFrom(*Loaded(path, {300, 200}));
  EXPECT_TRUE(Pixels(*copy).SamePixels(want));
}

TEST_F(HintTest, ResizeBeyondTheReducedPixelsStartsFromTheFullDecode) {
  const std::string path = Path({1200, 800});
  auto hinted = Loaded(path, {300, 200});
  ASSERT_EQ(Qt(*hinted).DecodedSize(), (Size{300, 200}));
  ASSERT_TRUE(hinted->Resize(900, 600));
  auto full = Loaded(path);
  ASSERT_TRUE(full->Resize(900, 600));
  EXPECT_TRUE(Pixels(*hinted).SamePixels(Pixels(*full)));
}

// A frame drawn resized, from a reduced decode, from the full decode it needs for a
// larger size, and at the decode's own size: enlarged or as it is, exactly the frame a
// copy resized and handed over gives; smaller, the area average of the picture it is
// drawn from, within rounding of the copy's smooth scale. The instance keeps its
// picture, and every point gets a copy, clipped.
TEST_F(HintTest, DrawResizedIsACopyResizedAndHandedOver) {
  const std::string path = Path({1200, 800});
  struct Case {
    Size hint, size;
  } cases[] = {{{300, 200}, {250, 167}}, {{300, 200}, {300, 200}}, {{300, 200}, {301, 201}},
               {{300, 200}, {900, 600}}, {{}, {640, 427}},          {{}, {1200, 800}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.w) + "x" + std::to_string(c.size.h));
    auto source = Loaded(path, c.hint);
    const Size decoded = Qt(*source).DecodedSize();
    auto copy = imaging_.Create();
    copy->CopyFrom(*source);
    ASSERT_TRUE(copy->Resize(c.size.w, c.size.h));
    Surface want(c.size.w + 40, c.size.h + 30, 0xFF123456u);
    copy->HandOverAt(want, {10, 20});
    copy->HandOverAt(want, {-5, -7});

    Surface got(c.size.w + 40, c.size.h + 30, 0xFF123456u);
    const Point at[] = {{10, 20}, {-5, -7}};
    ASSERT_TRUE(source->DrawResized(got, c.size, at));
    EXPECT_EQ(Qt(*source).DecodedSize(), decoded);
    EXPECT_EQ(source->PixelSize(), (Size{1200, 800}));

    // The picture it draws from: the reduced decode where that covers the size (a pixel
    // to spare), else the full one.
    std::unique_ptr<ImageInstance> from;
    if (c.size.w > decoded.w + 1 || c.size.h > decoded.h + 1) {
      from = Loaded(path);
    } else {
      from = imaging_.Create();
      from->CopyFrom(*source);
      ASSERT_TRUE(from->Resize(decoded.w, decoded.h));
    }
    const Size fromSize = from->PixelSize();
    if (c.size.w > fromSize.w || c.size.h > fromSize.h || c.size == fromSize) {
      EXPECT_TRUE(got.SamePixels(want));
      continue;
    }
    const Surface picture = Pixels(*from);
    QImage pixels(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      std::memcpy(pixels.scanLine(y), picture.Row(y), size_t(picture.width()) * 4);
    const QImage frame = AreaScaled(pixels, c.size);
    ASSERT_EQ(frame.size(), QSize(c.size.w, c.size.h));
    Surface averaged(c.size.w + 40, c.size.h + 30, 0xFF123456u);
    for (const Point& p : at)
      for (int y = std::max(0, -p.y); y < c.size.h; ++y)
        for (int x = std::max(0, -p.x); x < c.size.w; ++x)
          averaged.SetPixel(p.x + x, p.y + y, reinterpret_cast<const uint32_t*>(frame.constScanLine(y))[x]);
    EXPECT_TRUE(got.SamePixels(averaged));
    int off = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) off += !Near(got.Pixel(x, y), want.Pixel(x, y), 3);
    EXPECT_EQ(off, 0) << "pixels further than 3 from the smooth scale's";
  }
  auto empty = imaging_.Create();
  Surface out(10, 10);
  std::string why;
  EXPECT_FALSE(empty->DrawResized(out, {5, 5}, {}, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(Loaded(path)->DrawResized(out, {0, 5}, {}));
}

// The file's bytes go only where no size asked for needs the full decode; a larger
// Resize afterwards still works, from the reduced pixels.
TEST_F(HintTest, DroppingTheFileBytesKeepsWhatAFullDecodeWouldStillBeNeededFor) {
  const std::string path = Path({1200, 800});
  auto full = Loaded(path);
  ASSERT_TRUE(full->Resize(900, 600));

  // A largest size above the reduced pixels keeps the bytes: a larger Resize is the
  // full decode's.
  auto kept = Loaded(path, {300, 200});
  kept->DropFileBytes({900, 600});
  EXPECT_EQ(kept->PixelSize(), (Size{1200, 800}));
  ASSERT_TRUE(kept->Resize(900, 600));
  EXPECT_TRUE(Pixels(*kept).SamePixels(Pixels(*full)));

  // Covered (a pixel to spare, as a fit in twips rounds): the bytes go and the bitmap is
  // the reduced decode.
  auto dropped = Loaded(path, {300, 200});
  auto reduced = imaging_.Create();
  reduced->CopyFrom(*dropped);
  ASSERT_TRUE(reduced->Resize(300, 200));
  dropped->DropFileBytes({301, 201});
  EXPECT_EQ(dropped->PixelSize(), (Size{300, 200}));
  EXPECT_TRUE(Pixels(*dropped).SamePixels(Pixels(*reduced)));
  ASSERT_TRUE(dropped->Resize(900, 600));
  EXPECT_EQ(dropped->PixelSize(), (Size{900, 600}));
  ASSERT_TRUE(reduced->Resize(900, 600));
  EXPECT_TRUE(Pixels(*dropped).SamePixels(Pixels(*reduced)));

  // A full decode has no bytes to drop and stays as it is.
  auto plain = Loaded(path);
  plain->DropFileBytes({10, 10});
  EXPECT_EQ(plain->PixelSize(), (Size{1200, 800}));
  EXPECT_EQ(Qt(*plain).DecodedSize(), (Size{1200, 800}));
}

TEST_F(HintTest, LoadClearsTheHint) {
  auto img = imaging_.Create();
  img->SetDecodeHint({300, 200});
  ASSERT_TRUE(img->Load(Path({1200, 800})));
  ASSERT_TRUE(img->Load(Path({1200, 800})));
  EXPECT_EQ(Qt(*img).DecodedSize(), (Size{1200, 800}));
  // Not for other formats either: only JPEG decodes at a reduced scale.
  img->SetDecodeHint({10, 10});
  ASSERT_TRUE(img->Load(Fixture("quad24.bmp")));
  EXPECT_EQ(Qt(*img).DecodedSize(), (Size{48, 32}));
}

// ---------------------------------------------------------------------------------------
// Depth, resize, display size, copies.

TEST_F(ImagingTest, BitsPerPixelConvertsThePixels) {
  const std::string path = Temp("photo.bmp");
  ASSERT_TRUE(PhotoLike(120, 80).save(QString::fromStdString(path), "bmp"));
  const Surface original = Pixels(*Loaded(path));
  struct Case {
    int32_t bpp;
    size_t maxColors;
    double maxMean;
  } cases[] = {{32, 1u << 24, 0}, {24, 1u << 24, 0}, {16, 1u << 16, 4.0}, {8, 256, 8.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    auto img = Loaded(path);
    ASSERT_TRUE(img->SetBitsPerPixel(c.bpp));
    EXPECT_EQ(img->BitsPerPixel(), c.bpp);
    Surface s = Pixels(*img);
    std::set<uint32_t> colors(s.pixels().begin(), s.pixels().end());
    EXPECT_LE(colors.size(), c.maxColors);
    const Diff d = Compare(s, original);
    EXPECT_LE(d.mean, c.maxMean);
    if (c.bpp == 16)
      for (uint32_t px : s.pixels()) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, px);
        ASSERT_EQ(one.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32).pixel(0, 0), px)
            << "every pixel is a 5-6-5 colour";
      }
  }
  auto img = Loaded(path);
  for (int32_t bad : {0, 1, 4, 12, 48, -8}) {
    EXPECT_FALSE(img->SetBitsPerPixel(bad)) << bad;
    EXPECT_EQ(img->BitsPerPixel(), 24);
  }
  EXPECT_FALSE(imaging_.Create()->SetBitsPerPixel(24)) << "nothing to convert";
}

TEST_F(ImagingTest, ResizeResamplesExactlyAndKeepsTheDisplaySize) {
  auto img = Loaded(Fixture("quad24.bmp"));
  img->SetDisplaySize({1000, 2000});
  int changes = 0;
  img->onChange = [&] { ++changes; };
  for (Size to : {Size{480, 320}, Size{13, 7}, Size{1, 1}, Size{200, 17}}) {
    std::string error;
    ASSERT_TRUE(img->Resize(to.w, to.h, &error)) << error;
    EXPECT_EQ(img->PixelSize(), to);
    EXPECT_EQ(Pixels(*img).width(), to.w);
    EXPECT_EQ(Pixels(*img).height(), to.h);
  }
  EXPECT_GE(changes, 4);
  EXPECT_EQ(img->DisplaySize(), (Size{1000, 2000}));
  EXPECT_EQ(img->BitsPerPixel(), 24);

  // Quadrant colours survive an enlargement away from the seams.
  auto big = Loaded(Fixture("quad24.bmp"));
  ASSERT_TRUE(big->Resize(480, 320));
  Surface s = Pixels(*big);
  EXPECT_EQ(s.Pixel(100, 60) & 0xFFFFFF, kRed);
  EXPECT_EQ(s.Pixel(380, 260) & 0xFFFFFF, kWhite);

  for (Size bad : {Size{0, 10}, Size{10, 0}, Size{-5, 5}, Size{100000, 100000}}) {
    std::string error;
    EXPECT_FALSE(big->Resize(bad.w, bad.h, &error)) << bad.w << "x" << bad.h;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(big->PixelSize(), (Size{480, 320}));
  }
  EXPECT_FALSE(imaging_.Create()->Resize(10, 10));
}

TEST_F(ImagingTest, LoadResetsTheDisplaySizeToOneToOne) {
  auto img = Loaded(Fixture("quad24.bmp"));
  img->SetDisplaySize({7, 9});
  EXPECT_EQ(img->DisplaySize(), (Size{7, 9}));
  ASSERT_TRUE(img->Load(Fixture("pal256.gif")));
  EXPECT_EQ(img->DisplaySize(), (Size{16 * 12, 16 * 15}));
  EXPECT_TRUE(img->AutoRepaint());
  img->SetAutoRepaint(false);
  EXPECT_FALSE(img->AutoRepaint());
}

TEST_F(ImagingTest, CopyFromTakesAnIndependentCopy) {
  auto a = Loaded(Fixture("quad24.bmp"));
  a->SetDisplaySize({111, 222});
  auto b = imaging_.Create();
  b->CopyFrom(*a);
  const Surface before = Pixels(*a);
  ASSERT_TRUE(a->Resize(10, 10));
  ASSERT_TRUE(a->SetBitsPerPixel(8));
  EXPECT_EQ(b->PixelSize(), (Size{48, 32}));
  EXPECT_EQ(b->BitsPerPixel(), 24);
  EXPECT_EQ(b->DisplaySize(), (Size{111, 222}));
  EXPECT_TRUE(Pixels(*b).SamePixels(before));
  // Restoring the original from the copy, as the flying effects do.
  a->CopyFrom(*b);
  EXPECT_TRUE(Pixels(*a).SamePixels(before));
  a->CopyFrom(*a);
  EXPECT_TRUE(Pixels(*a).SamePixels(before));
}

// ---------------------------------------------------------------------------------------
// Saving BMP files at every depth, read back by Qt and, when present, ImageMagick.

int32_t HeaderDepth(const std::string& path) {
  QByteArray b = ReadBytes(path);
  return b.size() >= 30 ? int32_t(uchar(b[28]) | uchar(b[29]) << 8) : -1;
}

Surface Decode(const std::string& path) {
  QImage img = QImageReader(QString::fromStdString(path)).read().convertToFormat(QImage::Format_RGB32);
  Surface s(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) s.SetPixel(x, y, img.pixel(x, y));
  return s;
}

struct SaveCase {
  const char* source;
  int32_t bpp;
  int maxChannelError;    // against the source, per pixel; -1 when dithered
  double maxBlockError;   // dithered: per channel (luminance at 1 bit), on 8 x 8 averages
};

// Qt's reader widens 5-bit channels by shifting (31 reads as 248), hence 16 bits' margin;
// the exact 5-5-5 values are checked with the encoder's own tests. Sixteen colours for
// a photo cannot reach its most saturated corners: ImageMagick's own quantiser misses
// the same picture by 31 there.
const SaveCase kSaves[] = {
    {"quad24.bmp", 32, 0, 0},  {"quad24.bmp", 24, 0, 0}, {"quad24.bmp", 16, 7, 0},
    {"quad24.bmp", 8, 0, 0},   {"quad24.bmp", 4, 0, 0},  {"mono1.bmp", 1, 0, 0},
    {"pal256.gif", 8, 0, 0},   {"photo", 16, 11, 0},     {"photo", 8, -1, 8.0},
    {"photo", 4, -1, 40.0},    {"photo", 1, -1, 40.0},   {"quad24.bmp", 1, -1, 40.0},
};

TEST_F(ImagingTest, SaveBmpAtEveryDepthReadsBackTheSame) {
  const std::string photo = Temp("photo.bmp");
  ASSERT_TRUE(PhotoLike(96, 64).save(QString::fromStdString(photo), "bmp"));
  for (const SaveCase& c : kSaves) {
    const std::string source = std::string(c.source) == "photo" ? photo : Fixture(c.source);
    SCOPED_TRACE(std::string(c.source) + " at " + std::to_string(c.bpp));
    auto img = Loaded(source);
    const Surface want = Pixels(*img);
    const std::string out = Temp("saved_" + std::to_string(c.bpp) + ".bmp");
    ASSERT_TRUE(img->SaveBmp(out, c.bpp)) << Qt(*img).LastError();
    EXPECT_EQ(HeaderDepth(out), c.bpp);
    const Surface got = Decode(out);
    ASSERT_EQ(got.width(), want.width());
    ASSERT_EQ(got.height(), want.height());
    if (c.maxChannelError >= 0) {
      EXPECT_LE(Compare(got, want).max, c.maxChannelError);
    } else {
      // Dithered: colours are few, but 8 x 8 neighbourhoods keep their average.
      std::set<uint32_t> colors(got.pixels().begin(), got.pixels().end());
      EXPECT_LE(colors.size(), size_t(1) << c.bpp);
      if (c.bpp == 1) {
        for (uint32_t px : got.pixels()) ASSERT_TRUE((px & 0xFFFFFF) == 0 || (px & 0xFFFFFF) == 0xFFFFFF);
      }
      auto luma = [](uint32_t p) { return 0.299 * Channel(p, 0) + 0.587 * Channel(p, 1) + 0.114 * Channel(p, 2); };
      double worst = 0;
      for (int32_t by = 0; by + 8 <= got.height(); by += 8)
        for (int32_t bx = 0; bx + 8 <= got.width(); bx += 8)
          for (int ch = 0; ch < (c.bpp == 1 ? 1 : 3); ++ch) {
            double a = 0, b = 0;
            for (int32_t y = by; y < by + 8; ++y)
              for (int32_t x = bx; x < bx + 8; ++x) {
                a += c.bpp == 1 ? luma(got.Pixel(x, y)) : Channel(got.Pixel(x, y), ch);
                b += c.bpp == 1 ? luma(want.Pixel(x, y)) : Channel(want.Pixel(x, y), ch);
              }
            worst = std::max(worst, std::abs(a - b) / 64);
          }
      EXPECT_LT(worst, c.maxBlockError);
    }
  }
}

TEST_F(ImagingTest, SavedBmpsReadTheSameInImageMagick) {
  const QString convert = QStandardPaths::findExecutable("convert");
  if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string photo = Temp("photo.bmp");
  ASSERT_TRUE(PhotoLike(37, 21).save(QString::fromStdString(photo), "bmp"));  // odd sides: padded rows
  auto img = Loaded(photo);
  for (int32_t bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    const std::string out = Temp("im_" + std::to_string(bpp) + ".bmp");
    ASSERT_TRUE(img->SaveBmp(out, bpp));
    QProcess p;
    p.start(convert, {QString::fromStdString(out), "-depth", "8", "rgb:-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray rgb = p.readAllStandardOutput();
    const Surface qt = Decode(out);
    ASSERT_EQ(rgb.size(), qt.width() * qt.height() * 3);
    for (int32_t y = 0; y < qt.height(); ++y)
      for (int32_t x = 0; x < qt.width(); ++x) {
        const int i = 3 * (y * qt.width() + x);
        const uint32_t im = uint32_t(uchar(rgb[i])) << 16 | uint32_t(uchar(rgb[i + 1])) << 8 | uchar(rgb[i + 2]);
        ASSERT_TRUE(Near(im, qt.Pixel(x, y), bpp == 16 ? 8 : 0)) << x << "," << y << " " << Hex(im) << " vs " << Hex(qt.Pixel(x, y));
      }
  }
}

TEST_F(ImagingTest, SaveBmpReplacesAnOlderFileAndFailsCleanly) {
  auto img = Loaded(Fixture("quad24.bmp"));
  const std::string out = Temp("wall.bmp");
  WriteBytes(out, "an older wallpaper");
  ASSERT_TRUE(img->SaveBmp(out, 24));
  EXPECT_EQ(QImageReader(QString::fromStdString(out)).size(), QSize(48, 32));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";

  EXPECT_FALSE(img->SaveBmp(Temp("no/such/folder/x.bmp"), 24));
  EXPECT_FALSE(img->SaveBmp(Temp("x.bmp"), 2));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Temp("x.bmp"))));
  EXPECT_FALSE(imaging_.Create()->SaveBmp(Temp("y.bmp"), 24));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Temp("y.bmp"))));
}

// ---------------------------------------------------------------------------------------
// Responsiveness: a long decode runs on a worker while onChange keeps coming on the
// calling thread.

class SlowLoadTest : public ImagingTest {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    WriteJpeg(PhotoLike(6000, 4000), Big());
  }
  static void TearDownTestSuite() { delete dir; }
  static std::string Big() { return dir->filePath("big.jpg").toStdString(); }
  static QTemporaryDir* dir;
};
QTemporaryDir* SlowLoadTest::dir = nullptr;

TEST_F(SlowLoadTest, OnChangeFiresOnTheCallingThreadThroughoutALongLoad) {
  auto img = imaging_.Create();
  const auto caller = std::this_thread::get_id();
  std::vector<Clock::time_point> calls;
  bool otherThread = false;
  img->onChange = [&] {
    calls.push_back(Clock::now());
    otherThread |= std::this_thread::get_id() != caller;
  };
  const auto start = Clock::now();
  ASSERT_TRUE(img->Load(Big()));
  const auto end = Clock::now();
  EXPECT_EQ(img->PixelSize(), (Size{6000, 4000}));
  EXPECT_FALSE(otherThread);

  double maxGap = 0;
  auto prev = start;
  for (auto t : calls) {
    maxGap = std::max(maxGap, std::chrono::duration<double, std::milli>(t - prev).count());
    prev = t;
  }
  const double total = std::chrono::duration<double, std::milli>(end - start).count();
  std::printf("load %.0f ms, %zu notifications, longest gap %.1f ms\n", total, calls.size(), maxGap);
  // Slices are 40 ms; a busy machine may stretch them, so only a quarter is required.
  EXPECT_GE(double(calls.size()), std::max(2.0, total / 160.0));

  // A resize of the big picture notifies too, and at least once when it is done.
  size_t before = calls.size();
  ASSERT_TRUE(img->Resize(5000, 3333));
  EXPECT_GT(calls.size(), before);
  EXPECT_FALSE(otherThread);
}

TEST_F(SlowLoadTest, TheInstanceMayBeDestroyedFromOnChange) {
  auto img = imaging_.Create();
  int calls = 0;
  img->onChange = [&] {
    ++calls;
    img.reset();  // e.g. its dialog closed while events were processed
  };
  std::string error;
  EXPECT_FALSE(img->Load(Big(), &error));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(img, nullptr);
}

TEST_F(SlowLoadTest, ANestedLoadDuringALoadIsRefused) {
  auto img = imaging_.Create();
  bool triedNested = false, nestedOk = true;
  img->onChange = [&] {
    if (triedNested) return;
    triedNested = true;
    nestedOk = img->Load(Fixture("quad24.bmp"));
  };
  ASSERT_TRUE(img->Load(Big()));
  EXPECT_TRUE(triedNested);
  EXPECT_FALSE(nestedOk);
  EXPECT_EQ(img->PixelSize(), (Size{6000, 4000}));
}

// ---------------------------------------------------------------------------------------
// PNG and WebP beyond their pixels: read under their own names only, whole or not at
// all, within the same budget.


// Any case of the ending; under another format's name the file is foreign.
TEST_F(ImagingTest, PngAndWebpLoadUnderTheirOwnNamesOnly) {
  for (const FormatCase& c : kMoreFormats) {
    SCOPED_TRACE(c.file);
    const QByteArray bytes = ReadBytes(Fixture(c.file));
    const std::string ending = QByteArray(c.file).endsWith(".png") ? ".PNG" : ".WebP";
    WriteBytes(Temp(std::string("upper") + ending), bytes);
    EXPECT_EQ(Loaded(Temp(std::string("upper") + ending))->PixelSize(), c.size);
    for (const char* foreign : {"as.jpg", "as.bmp", "as_no_ending"}) {
      WriteBytes(Temp(foreign), bytes);
      auto other = imaging_.Create();
      std::string error;
      EXPECT_FALSE(other->Load(Temp(foreign), &error)) << foreign;
      EXPECT_NE(error.find("under another name"), std::string::npos) << error;
    }
  }
}

TEST_F(ImagingTest, PngAndWebpCutShortFailCleanly) {
  for (const FormatCase& c : kMoreFormats) {
    const QByteArray good = ReadBytes(Fixture(c.file));
    const std::string ending = QByteArray(c.file).endsWith(".png") ? ".png" : ".webp";
    for (qsizetype keep : {qsizetype(0), qsizetype(12), good.size() / 2, good.size() - 3, good.size() - 1}) {
      SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(keep));
      const std::string path = Temp("cut" + ending);
      WriteBytes(path, good.left(keep));
      auto img = Loaded(Fixture("pal256.gif"));
      std::string error;
      EXPECT_FALSE(img->Load(path, &error));
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(img->PixelSize(), (Size{16, 16})) << "the earlier bitmap stays";
    }
  }
}

uint32_t Crc32(const QByteArray& b) {
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : b) {
    c ^= uchar(ch);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

void Put32Be(QByteArray& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.append(char(v >> (8 * i) & 255));
}

// A whole PNG that announces w x h in RGB and gives one row.
QByteArray HugePng(uint32_t w, uint32_t h) {
  QByteArray b("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const QByteArray& data) {
    Put32Be(b, uint32_t(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    b.append(typed);
    Put32Be(b, Crc32(typed));
  };
  QByteArray ihdr;
  Put32Be(ihdr, w);
  Put32Be(ihdr, h);
  ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5));
  chunk("IHDR", ihdr);
  chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4));  // zlib data after Qt's length
  chunk("IEND", QByteArray());
  return b;
}

// A lossless WebP whose bitstream header announces w x h.
QByteArray HugeWebp(uint32_t w, uint32_t h) {
  QByteArray payload(1, char(0x2F));
  const uint32_t bits = (w - 1) | (h - 1) << 14;
  for (int i = 0; i < 4; ++i) payload.append(char(bits >> (8 * i) & 255));
  payload.append(QByteArray(7, '\0'));
  QByteArray b("RIFF");
  QByteArray body = QByteArray("WEBPVP8L");
  for (int i = 0; i < 4; ++i) body.append(char(uint32_t(payload.size()) >> (8 * i) & 255));
  body.append(payload);
  for (int i = 0; i < 4; ++i) b.append(char(uint32_t(body.size()) >> (8 * i) & 255));
  return b + body;
}

TEST_F(ImagingTest, PngAndWebpOverTheBudgetAreRefusedFromTheHeader) {
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"huge.png", HugePng(60000, 60000)},
      {"big.png", HugePng(16000, 16000)},
      {"big.webp", HugeWebp(16383, 16383)},  // the format's largest: a gigabyte as RGB32
      {"wide.webp", HugeWebp(16383, 4000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp(c.name);
    WriteBytes(path, c.bytes);
    auto img = imaging_.Create();
    std::string error;
    const auto start = Clock::now();
    EXPECT_FALSE(img->Load(path, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0) << "refused from the header";
    EXPECT_FALSE(img->HasImage());
  }
}

// A photo-like 16-bit RGB PNG: smooth in the high bytes (red across, green down), noise
// in the low ones, so that it compresses as a camera's does: to some 80 MB here, which
// with Qt's 8 bytes a pixel was over the budget. Made here, at zlib's fastest level.
uint8_t Noise(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t v = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  return uint8_t(v >> 24);
}
uint16_t PhotoSample(uint32_t x, uint32_t y, uint32_t c, uint32_t w, uint32_t h) {
  const uint32_t high = c == 0 ? x * 255 / (w - 1) : c == 1 ? y * 255 / (h - 1) : 0x80;
  return uint16_t(high << 8 | Noise(x, y, c));
}
uint32_t PhotoPixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {  // at 8 bits, rounded
  uint32_t rgb = 0;
  for (uint32_t c = 0; c < 3; ++c) rgb = rgb << 8 | (uint32_t(PhotoSample(x, y, c, w, h)) * 255 + 32767) / 65535;
  return rgb;
}
QByteArray PhotoPng48(uint32_t w, uint32_t h) {
  QByteArray compressed;
  {
    QByteArray raw;
    raw.reserve(qsizetype(h) * (1 + 6 * w));
    for (uint32_t y = 0; y < h; ++y) {
      raw.append('\0');  // no filter
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < 3; ++c) {
          const uint16_t v = PhotoSample(x, y, c, w, h);
          raw.append(char(v >> 8));
          raw.append(char(v & 255));
        }
    }
    compressed = qCompress(raw, 1).mid(4);  // a zlib stream after Qt's length
  }
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  QByteArray b("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const QByteArray& data) {
    Put32Be(b, uint32_t(data.size()));
    const qsizetype start = b.size();
    b.append(type);
    b.append(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = start; i < b.size(); ++i) crc = table[(crc ^ uchar(b[i])) & 255] ^ (crc >> 8);
    Put32Be(b, ~crc);
  };
  QByteArray ihdr;
  Put32Be(ihdr, w);
  Put32Be(ihdr, h);
  ihdr.append(QByteArray("\x10\x02\x00\x00\x00", 5));
  chunk("IHDR", ihdr);
  chunk("IDAT", compressed);
  chunk("IEND", {});
  return b;
}

TEST_F(ImagingTest, ASixteenBitPhotoOf24MegapixelsShows) {
  const uint32_t w = 6000, h = 4000;
  const std::string path = Temp("photo48.png");
  {
    const QByteArray png = PhotoPng48(w, h);
    ASSERT_GT(png.size(), 40 << 20) << "as large as a camera's";
    WriteBytes(path, png);
  }
  auto img = imaging_.Create();
  std::string error;
  ASSERT_TRUE(img->Load(path, &error)) << error;
  EXPECT_EQ(img->PixelSize(), (Size{int32_t(w), int32_t(h)}));
  EXPECT_EQ(img->BitsPerPixel(), 48);
  const Surface s = Pixels(*img);
  ASSERT_EQ(s.width(), int32_t(w));
  for (const Point p : {Point{0, 0}, Point{5999, 0}, Point{0, 3999}, Point{5999, 3999}, Point{3000, 2000},
                        Point{1234, 3210}})
    EXPECT_EQ(s.Pixel(p.x, p.y), 0xFF000000u | PhotoPixel(uint32_t(p.x), uint32_t(p.y), w, h))
        << "at " << p.x << "," << p.y << ": " << Hex(s.Pixel(p.x, p.y));
}

// 16 bits a channel, as cameras and editors save photos: read to 8 bits within the
// budget (Qt's own reader would hold 8 bytes a pixel, over it for 24 megapixels). Made
// here by ImageMagick, a colour with a red corner block.
TEST_F(ImagingTest, SixteenBitPngsShowAtEverySizeTheBudgetHoldsAt8Bits) {
  const QString convert = QStandardPaths::findExecutable("convert");
  if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    const char* name;
    Size size;
    const char* colour;  // the background, as ImageMagick reads it
    QStringList options;
    int32_t bpp;
    uint32_t want;       // the background as shown: over black where transparent
    uint32_t block;      // the red block as shown
  } cases[] = {
      {"photo48.png", {6000, 4000}, "#336699", {"PNG48:"}, 48, 0x336699, 0xFF0000},
      {"photo64.png", {6000, 4000}, "#33669980", {"PNG64:"}, 64, 0x1a334d, 0xFF0000},
      {"small48.png", {2000, 1500}, "#336699", {"PNG48:"}, 48, 0x336699, 0xFF0000},
      {"interlaced48.png", {640, 480}, "#336699", {"-interlace", "PNG", "PNG48:"}, 48, 0x336699, 0xFF0000},
      // Red in grey is its luma.
      {"grey16.png", {6000, 4000}, "#808080", {"-colorspace", "Gray", "PNG:"}, 16, 0x808080, 0x363636},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Temp(c.name);
    QStringList args{"-size", QString("%1x%2").arg(c.size.w).arg(c.size.h), QString("xc:") + c.colour,
                     "-fill", "#ff0000", "-draw", "rectangle 0,0 99,99", "-depth", "16"};
    for (int i = 0; i + 1 < c.options.size(); ++i) args << c.options[i];
    args << c.options.back() + QString::fromStdString(path);
    ASSERT_EQ(QProcess::execute(convert, args), 0);
    auto img = imaging_.Create();
    std::string error;
    ASSERT_TRUE(img->Load(path, &error)) << error;
    EXPECT_EQ(img->PixelSize(), c.size);
    EXPECT_EQ(img->BitsPerPixel(), c.bpp);
    const Surface s = Pixels(*img);
    ASSERT_EQ(s.width(), c.size.w);
    EXPECT_TRUE(Near(s.Pixel(50, 50), c.block, 1)) << Hex(s.Pixel(50, 50));
    EXPECT_TRUE(Near(s.Pixel(c.size.w - 1, c.size.h - 1), c.want, 1)) << Hex(s.Pixel(c.size.w - 1, c.size.h - 1));
    EXPECT_TRUE(Near(s.Pixel(100, 100), c.want, 1)) << Hex(s.Pixel(100, 100));
    EXPECT_EQ(s.Pixel(0, 0) >> 24, 0xFFu) << "surfaces are opaque";
  }
  // Cut short: refused cleanly, as any damaged PNG is.
  QByteArray bytes = ReadBytes(Temp("interlaced48.png"));
  bytes.chop(bytes.size() / 3);
  WriteBytes(Temp("cut48.png"), bytes);
  auto cut = imaging_.Create();
  std::string error;
  EXPECT_FALSE(cut->Load(Temp("cut48.png"), &error));
  EXPECT_FALSE(cut->HasImage());
}

// ---------------------------------------------------------------------------------------
// Threads that cannot be started (a task limit, an address space used up): the load or
// resize fails, as a damaged file would, instead of waiting for ever.

TEST_F(ImagingTest, NoThreadForTheWorkFailsTheLoadAndTheResize) {
  QtImaging refusing({12, 15}, [](std::function<void()>) { return false; });
  auto img = refusing.Create();
  std::string error;
  EXPECT_FALSE(img->Load(Fixture("quad24.bmp"), &error));
  EXPECT_NE(error.find("cannot start a thread"), std::string::npos) << error;
  EXPECT_FALSE(img->HasImage());

  img->CopyFrom(*Loaded(Fixture("quad24.bmp")));
  EXPECT_FALSE(img->Resize(24, 16, &error));
  EXPECT_NE(error.find("cannot start a thread"), std::string::npos) << error;
  EXPECT_EQ(img->PixelSize(), (Size{48, 32})) << "the picture stays as it was";
  EXPECT_TRUE(img->SetBitsPerPixel(16)) << "not left busy";
}

// A thread start refused for want of room, as a thread of Qt's pool meets one under a
// task limit: a stack larger than the address space.
void RefuseAThreadStart() {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(1) << 62), 0);
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, [](void*) -> void* { return nullptr; }, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_NE(started, 0) << "a thread with a stack of 2^62 bytes started";
}

// The part of the work that Qt's pool hands to a thread it could not start never runs.
// The stand-in has a thread start refused and holds the work back: given up after a
// grace time, while onChange keeps coming. When the work ends within the grace time the
// refused thread was another's, and the picture shows.
TEST_F(ImagingTest, AThreadQtCouldNotStartFailsTheWorkAfterAGraceTime) {
  for (const bool heldForEver : {true, false}) {
    SCOPED_TRACE(heldForEver ? "the work never ends" : "the work ends");
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::thread> workers;
    QtImaging losing({12, 15}, [&](std::function<void()> job) {
      workers.emplace_back([&, job = std::move(job)] {
        RefuseAThreadStart();
        if (heldForEver) {
          std::unique_lock<std::mutex> lock(m);
          cv.wait(lock, [&] { return release; });
        }
        job();
      });
      return true;
    });
    for (const bool resize : {false, true}) {
      auto img = losing.Create();
      if (resize) img->CopyFrom(*Loaded(Fixture("quad24.bmp")));
      int calls = 0;
      img->onChange = [&] { ++calls; };
      std::string error;
      const auto start = Clock::now();
      const int failuresBefore = ThreadStartFailures();
      const bool ok = resize ? img->Resize(24, 16, &error) : img->Load(Fixture("quad24.bmp"), &error);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      EXPECT_EQ(ThreadStartFailures(), failuresBefore + 1) << "the refused start is counted";
      if (heldForEver) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("cannot start a thread"), std::string::npos) << error;
        EXPECT_GE(seconds, 1.5) << "a grace time first";
        EXPECT_LT(seconds, 6.0) << "then given up";
        EXPECT_GE(calls, 10) << "onChange throughout";
        EXPECT_EQ(img->PixelSize(), resize ? (Size{48, 32}) : (Size{})) << "nothing changed";
      } else {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(img->PixelSize(), resize ? (Size{24, 16}) : (Size{48, 32}));
        EXPECT_LT(seconds, 1.5);
      }
    }
    {
      const std::lock_guard<std::mutex> lock(m);
      release = true;
    }
    cv.notify_all();
    for (std::thread& t : workers) t.join();
  }
}

// The real thing, in a child process: an address-space limit leaves room for the worker
// but none for a thread of Qt's pool, among which Qt shares out the resampling of a big
// picture. Qt's warning goes nowhere, so only the failed start itself can tell. The
// child ends without destroying Qt, whose pool would wait for the lost parts.
[[noreturn]] void ResizeWithNoRoomForQtsPool(const std::string& path) {
  alarm(30);  // a wait that never notices ends here
  QtImaging imaging;
  auto img = imaging.Create();
  if (!img->Load(path)) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    std::_Exit(2);
  }
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QThreadPool::globalInstance()->setStackSize(1u << 30);
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // A worker's stack and its allocation arena fit; a stack of Qt's pool does not.
  const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
  const rlimit limit{room, room};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  const int failuresBefore = ThreadStartFailures();
  std::string error;
  const auto start = Clock::now();
  const bool resized = img->Resize(1000, 500, &error);
  std::fprintf(stderr, "resized %d after %.1f s (%s), %d thread start(s) failed\n", int(resized),
               std::chrono::duration<double>(Clock::now() - start).count(), error.c_str(),
               ThreadStartFailures() - failuresBefore);
  std::_Exit(!resized && error.find("cannot start a thread for resizing") != std::string::npos &&
                     ThreadStartFailures() > failuresBefore
                 ? 0
                 : 4);
}

TEST_F(ImagingTest, AThreadQtsPoolCannotStartIsSeenFromTheStartItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = Temp("big.bmp");
  QImage big(2000, 1000, QImage::Format_RGB32);
  big.fill(qRgb(0, 200, 0));
  ASSERT_TRUE(big.save(QString::fromStdString(path), "BMP"));
  EXPECT_EXIT(ResizeWithNoRoomForQtsPool(path), ::testing::ExitedWithCode(0), "resized 0 after");
}

}  // namespace
}  // namespace bf::qt

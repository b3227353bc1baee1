// The picture scanners and the decode budget without any decoder: the committed
// fixtures as they are and cut short at every length, TIFF directories built here in
// both byte orders, and the budget's figures for the hostile fixtures' headers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/bmp_scan.h"
#include "formats/byte_reader.h"
#include "formats/decode_budget.h"
#include "formats/gif_scan.h"
#include "formats/jpeg_scan.h"
#include "formats/picture_kind.h"
#include "formats/picture_names.h"
#include "formats/png_scan.h"
#include "formats/tiff_scan.h"
#include "formats/webp_scan.h"

namespace bf {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(BF_SOURCE_DIR) + "/tests/fixtures/images/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Prefix(const std::vector<uint8_t>& b, size_t n) { return Bytes(b).first(n); }

TEST(ByteReader, ReadsInBothOrdersAndNeverPastTheEnd) {
  const std::vector<uint8_t> b = {0x12, 0x34, 0x56, 0x78, 0x9A};
  const ByteReader le(b), be(b, ByteOrder::kBig);
  EXPECT_EQ(le.U16(0), 0x3412u);
  EXPECT_EQ(be.U16(0), 0x1234u);
  EXPECT_EQ(le.U32(1), 0x9A785634u);
  EXPECT_EQ(be.U32(1), 0x3456789Au);
  EXPECT_EQ(be.Be24(2), 0x56789Au);
  EXPECT_EQ(le.Le24(2), 0x9A7856u);
  EXPECT_TRUE(le.ok());
  EXPECT_TRUE(le.Has(5, 0));
  EXPECT_FALSE(le.Has(4, 2));
  EXPECT_FALSE(le.Has(SIZE_MAX, 2)) << "no overflow in the check";
  EXPECT_EQ(le.U32(2), 0u) << "a field that runs past the end reads as nothing";
  EXPECT_FALSE(le.ok());
  EXPECT_EQ(be.Find(0x78, 0), 3u);
  EXPECT_EQ(be.Find(0x12, 1), b.size());
  EXPECT_EQ(be.Find(0x12, 99), b.size());

  MemorySource source(b);
  EXPECT_EQ(source.Read(3, 10), (std::vector<uint8_t>{0x78, 0x9A}));
  EXPECT_TRUE(source.Read(5, 1).empty());
  EXPECT_TRUE(source.Read(UINT64_MAX, 1).empty());
}

// Every fixture: its kind by content, and complete as it is.
TEST(PictureScan, EveryFixtureTellsItsKindAndIsWhole) {
  struct Case {
    const char* file;
    PictureKind kind;
    PictureSize size;  // as the scanner reads it; empty where it reads none
  } cases[] = {
      {"quad.jpg", PictureKind::kJpeg, {48, 32}},
      {"quad_prog.jpg", PictureKind::kJpeg, {48, 32}},
      {"gray.jpg", PictureKind::kJpeg, {48, 32}},
      {"quad_rot6.jpg", PictureKind::kJpeg, {320, 192}},  // stored sideways
      {"jpeg_16384.jpg", PictureKind::kJpeg, {16384, 16384}},
      {"jpeg_cut_eoi.jpg", PictureKind::kJpeg, {48, 32}},
      {"pal256.gif", PictureKind::kGif, {16, 16}},
      {"trans.gif", PictureKind::kGif, {8, 8}},
      {"gif_8000.gif", PictureKind::kGif, {8000, 8000}},
      {"quad24.bmp", PictureKind::kBmp, {}},
      {"mono1.bmp", PictureKind::kBmp, {}},
      {"quad4.bmp", PictureKind::kBmp, {}},
      {"quad8rle.bmp", PictureKind::kBmp, {}},
      {"rle4_gaps.bmp", PictureKind::kBmp, {}},
      {"rle8_9000.bmp", PictureKind::kBmp, {}},
      {"quad48.tif", PictureKind::kTiff, {}},
      {"mono1.tif", PictureKind::kTiff, {}},
      {"quad_cmyk.tif", PictureKind::kTiff, {}},
      {"quad.png", PictureKind::kPng, {48, 32}},
      {"quad_pal.png", PictureKind::kPng, {48, 32}},
      {"quad48.png", PictureKind::kPng, {48, 32}},
      {"quad.webp", PictureKind::kWebp, {48, 32}},
      {"quad_lossless.webp", PictureKind::kWebp, {48, 32}},
      {"anim.webp", PictureKind::kWebp, {48, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> b = Fixture(c.file);
    ASSERT_EQ(SniffPicture(b), c.kind);
    switch (c.kind) {
      case PictureKind::kJpeg: {
        const JpegInfo j = ScanJpeg(b);
        EXPECT_TRUE(j.complete);
        EXPECT_EQ(j.size, c.size);
        EXPECT_EQ(j.progressive, std::string(c.file) == "quad_prog.jpg");
        EXPECT_EQ(j.components, std::string(c.file) == "gray.jpg" ? 1 : 3);
        break;
      }
      case PictureKind::kGif: {
        const GifInfo g = ScanGif(b);
        EXPECT_TRUE(g.complete);
        EXPECT_EQ(g.screen, c.size);
        break;
      }
      case PictureKind::kBmp: EXPECT_TRUE(CheckBmp(b, b.size()).ok) << CheckBmp(b, b.size()).error; break;
      case PictureKind::kTiff: {
        MemorySource source(b);
        EXPECT_TRUE(ScanTiff(source, {48, 32}).complete);
        break;
      }
      case PictureKind::kPng: {
        const PngInfo p = ScanPng(b);
        EXPECT_TRUE(p.complete);
        EXPECT_EQ(p.size, c.size);
        EXPECT_FALSE(p.interlaced);
        break;
      }
      case PictureKind::kWebp: {
        const WebpInfo w = ScanWebp(b);
        EXPECT_TRUE(w.complete);
        EXPECT_EQ(w.canvas, c.size);
        break;
      }
      default: break;
    }
  }
  EXPECT_EQ(SniffPicture(Prefix(Fixture("quad.jpg"), 2)), PictureKind::kUnknown);
  const std::vector<uint8_t> text = {'j', 'u', 's', 't', ' ', 'w', 'o', 'r', 'd', 's'};
  EXPECT_EQ(SniffPicture(text), PictureKind::kUnknown);
}

// A file cut anywhere before its end is found out: every strict prefix of a JPEG (its
// end marker is its last two bytes), of a GIF up to the first image's terminator, and
// every shorter length of an uncompressed bitmap's rows.
TEST(PictureScan, EveryCutIsFoundOut) {
  for (const char* file : {"quad.jpg", "quad_prog.jpg", "gray.jpg", "quad_rot6.jpg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> b = Fixture(file);
    for (size_t n = 0; n < b.size(); ++n) ASSERT_FALSE(ScanJpeg(Prefix(b, n)).complete) << n << " bytes";
  }
  for (const char* file : {"pal256.gif", "trans.gif"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> b = Fixture(file);
    for (size_t n = 0; n + 1 < b.size(); ++n) ASSERT_FALSE(ScanGif(Prefix(b, n)).complete) << n << " bytes";
    EXPECT_TRUE(ScanGif(Prefix(b, b.size() - 1)).complete) << "the trailer is not needed";
  }
  for (const char* file : {"quad24.bmp", "mono1.bmp", "quad4.bmp"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> b = Fixture(file);
    for (size_t n = 0; n < b.size(); ++n) {
      const BmpInfo info = CheckBmp(Prefix(b, std::min<size_t>(n, 64)), n);
      ASSERT_FALSE(info.ok) << n << " bytes";
      ASSERT_FALSE(info.error.empty());
    }
  }
  for (const char* file : {"quad.png", "quad_pal.png", "quad.webp", "quad_lossless.webp", "anim.webp"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> b = Fixture(file);
    const bool png = SniffPicture(b) == PictureKind::kPng;
    for (size_t n = 0; n < b.size(); ++n)
      ASSERT_FALSE(png ? ScanPng(Prefix(b, n)).complete : ScanWebp(Prefix(b, n)).complete) << n << " bytes";
  }
  // A compressed bitmap is held to the size its header states.
  const std::vector<uint8_t> rle = Fixture("quad8rle.bmp");
  EXPECT_FALSE(CheckBmp(Prefix(rle, 64), rle.size() - 1).ok);
}

// The bitmap header's families and its refusals.
TEST(PictureScan, BitmapHeadersOfBothFamilies) {
  auto header = [](uint32_t dib, int32_t w, int32_t h, uint16_t bpp, uint32_t compression) {
    std::vector<uint8_t> b(64, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(14, dib, 4);
    if (dib == 12) {
      put(18, uint32_t(w), 2), put(20, uint32_t(h), 2), put(24, bpp, 2);
    } else {
      put(18, uint32_t(w), 4), put(22, uint32_t(h), 4), put(28, bpp, 2), put(30, compression, 4);
    }
    put(10, 14 + dib + (bpp <= 8 ? (dib == 12 ? 3u : 4u) << bpp : 0u), 4);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    uint64_t fileSize;
    bool ok;
    int32_t bpp;
  } cases[] = {
      // 14 + 12 + 2 x 3 palette + 2 rows of 4 bytes.
      {"core 1 bit", header(12, 8, 2, 1, 0), 14 + 12 + 6 + 8, true, 1},
      {"core 1 bit, short", header(12, 8, 2, 1, 0), 14 + 12 + 6 + 7, false, 1},
      // 54 + 3 x 4 (24 bits, 3 pixels: 9 bytes padded to 12).
      {"info 24 bit", header(40, 3, 4, 24, 0), 54 + 48, true, 24},
      {"info top-down", header(40, 3, -4, 24, 0), 54 + 48, true, 24},
      {"info 24 bit, short", header(40, 3, 4, 24, 0), 54 + 47, false, 24},
      {"no width", header(40, 0, 4, 24, 0), 1000, false, 24},
      {"unknown header", header(20, 3, 4, 24, 0), 1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpInfo info = CheckBmp(c.head, c.fileSize);
    EXPECT_EQ(info.ok, c.ok) << info.error;
    EXPECT_EQ(info.ok, info.error.empty());
    EXPECT_EQ(info.bpp, c.bpp);
  }
}

// A GIF's first frame as the budget and the blackening see it.
TEST(PictureScan, GifFrameThatDoesNotCoverItsScreen) {
  // pal256.gif's frame covers its screen: nothing for a second decode to tell apart.
  EXPECT_EQ(ScanGif(Fixture("pal256.gif")).otherBackground, -1);
  // The same file with the frame moved one pixel right: the screen shows around it.
  std::vector<uint8_t> b = Fixture("pal256.gif");
  const size_t colors = size_t(2) << (b[10] & 7);
  size_t at = 13 + 3 * colors;
  while (b[at] == gif::kExtension) {
    at += 2;
    while (b[at]) at += b[at] + 1;
    ++at;
  }
  ASSERT_EQ(b[at], gif::kImageDescriptor);
  b[at + 1 + gif::kImageLeft] = 1;
  const GifInfo moved = ScanGif(b);
  EXPECT_TRUE(moved.complete);
  ASSERT_GE(moved.otherBackground, 0);
  EXPECT_NE(moved.otherBackground, b[gif::kBackgroundIndex]);
}

// The figures of PNG and WebP, as the budget takes them.
TEST(PictureScan, PngAndWebpFigures) {
  struct PngCase {
    const char* file;
    int bitsPerPixel;
    uint8_t colorType;
  } pngs[] = {{"quad.png", 24, png::kRgb}, {"quad_pal.png", 8, png::kPalette},
              {"quad48.png", 48, png::kRgb}, {"quad_alpha.png", 32, png::kRgbAlpha}};
  for (const PngCase& c : pngs) {
    SCOPED_TRACE(c.file);
    const PngInfo p = ScanPng(Fixture(c.file));
    EXPECT_EQ(p.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(p.colorType, c.colorType);
  }
  struct WebpCase {
    const char* file;
    bool animated, lossless, alpha;
    uint32_t frames;
    PictureSize largestFrame;
  } webps[] = {{"quad.webp", false, false, false, 1, {48, 32}},
               {"quad_lossless.webp", false, true, false, 1, {48, 32}},
               {"anim.webp", true, true, true, 2, {24, 16}}};
  for (const WebpCase& c : webps) {
    SCOPED_TRACE(c.file);
    const WebpInfo w = ScanWebp(Fixture(c.file));
    EXPECT_EQ(w.animated, c.animated);
    EXPECT_EQ(w.lossless, c.lossless);
    EXPECT_EQ(w.alpha, c.alpha);
    EXPECT_EQ(w.frames, c.frames);
    EXPECT_EQ(w.largestFrame, c.largestFrame);
  }
  // A frame's chunks that run past their frame, or a RIFF size past the file.
  std::vector<uint8_t> b = Fixture("anim.webp");
  const size_t frame = 12 + 18 + 14;  // after VP8X and ANIM: the first ANMF
  ASSERT_TRUE(ByteReader(b).Matches(frame, "ANMF"));
  b[frame + 8 + 16 + 4] += 40;  // its VP8L's size
  EXPECT_FALSE(ScanWebp(b).complete);
  b = Fixture("quad.webp");
  b[4] += 2;
  EXPECT_FALSE(ScanWebp(b).complete);
}

// Which names are pictures, and which pattern stands for which.
TEST(PictureNames, EndingsInAnyCaseAndThePatternsThatStandForThem) {
  struct Case {
    const char* name;
    PictureKind kind;
  } cases[] = {{"a.bmp", PictureKind::kBmp},       {"PHOTO.JPEG", PictureKind::kJpeg},
               {"IMG_0001.JPE", PictureKind::kJpeg}, {"x.Jpg", PictureKind::kJpeg},
               {"scan.tiff", PictureKind::kTiff},    {"scan.TIF", PictureKind::kTiff},
               {"d.png", PictureKind::kPng},         {"e.WebP", PictureKind::kWebp},
               {"x.Gif", PictureKind::kGif},         {".JPG", PictureKind::kJpeg},
               {"JPG", PictureKind::kUnknown},       {"jpeg", PictureKind::kUnknown},
               {"a.jpeg.txt", PictureKind::kUnknown}, {"a.jp", PictureKind::kUnknown},
               {"a.tiffs", PictureKind::kUnknown},   {"", PictureKind::kUnknown}};
  for (const Case& c : cases) EXPECT_EQ(PictureKindOfName(c.name), c.kind) << c.name;

  EXPECT_TRUE(PatternMeansSameFormat("*.jpg", "a.JPEG"));
  EXPECT_TRUE(PatternMeansSameFormat("*.jpg", "c.JPE"));
  EXPECT_TRUE(PatternMeansSameFormat("*.JPEG", "c.jpg"));
  EXPECT_TRUE(PatternMeansSameFormat("*.tif", "b.tiff"));
  EXPECT_FALSE(PatternMeansSameFormat("*.jpg", "b.tiff"));
  EXPECT_FALSE(PatternMeansSameFormat("*.png", "a.jpg"));
  EXPECT_FALSE(PatternMeansSameFormat("*.wav", "a.wav")) << "no picture ending: the glob's business";
  EXPECT_FALSE(PatternMeansSameFormat("a*.jpg", "b.jpeg")) << "only a bare ending stands for a format";
  EXPECT_FALSE(PatternMeansSameFormat("*.j?g", "b.jpeg"));
  EXPECT_FALSE(PatternMeansSameFormat("*.*", "b.jpeg"));
}

// ---------------------------------------------------------------------------------------
// TIFF directories.

struct TiffEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};

// A file of `fileSize` bytes: the header, the directory and its out-of-line values,
// then zeros; strip offsets may point anywhere.
std::vector<uint8_t> BuildTiff(ByteOrder order, const std::vector<TiffEntry>& entries, size_t fileSize) {
  std::vector<uint8_t> b;
  auto put = [&](size_t at, uint32_t v, int bytes) {
    if (b.size() < at + size_t(bytes)) b.resize(at + size_t(bytes));
    for (int i = 0; i < bytes; ++i)
      b[at + size_t(order == ByteOrder::kBig ? bytes - 1 - i : i)] = uint8_t(v >> (8 * i));
  };
  b = order == ByteOrder::kBig ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
  put(tiff::kFirstDirectory, 8, 4);
  put(8, uint32_t(entries.size()), 2);
  size_t extra = 8 + 2 + tiff::kEntryBytes * entries.size() + 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TiffEntry& e = entries[i];
    const size_t at = 10 + tiff::kEntryBytes * i;
    const int unit = e.type == tiff::kShort ? 2 : 4;
    put(at + tiff::kEntryTag, e.tag, 2);
    put(at + tiff::kEntryType, e.type, 2);
    put(at + tiff::kEntryCount, uint32_t(e.values.size()), 4);
    size_t to = at + tiff::kEntryValue;
    if (e.values.size() * size_t(unit) > tiff::kInlineValueBytes) {
      put(to, uint32_t(extra), 4);
      to = extra;
      extra += e.values.size() * size_t(unit);
    }
    for (uint32_t v : e.values) put(to, v, unit), to += size_t(unit);
  }
  b.resize(std::max(extra, fileSize), 0);
  return b;
}

TEST(PictureScan, TiffStripsMustAllBeInTheFile) {
  using namespace tiff;
  // 64 x 32 RGB, 8-bit samples, strips of 8 rows: four strips of 64 x 3 x 8 bytes.
  const uint32_t strip = 64 * 3 * 8;
  auto rgb = [&](std::vector<uint32_t> offsets, std::vector<uint32_t> counts, std::vector<TiffEntry> more = {}) {
    std::vector<TiffEntry> e = {{kImageWidth, kLong, {64}},
                                {kImageLength, kLong, {32}},
                                {kBitsPerSample, kShort, {8, 8, 8}},
                                {kSamplesPerPixel, kShort, {3}},
                                {kRowsPerStrip, kLong, {8}},
                                {kStripOffsets, kLong, offsets},
                                {kStripByteCounts, kLong, counts}};
    e.insert(e.end(), more.begin(), more.end());
    return e;
  };
  const uint32_t data = 400;  // past the directory and its values
  const std::vector<uint32_t> four = {data, data + strip, data + 2 * strip, data + 3 * strip};
  struct Case {
    const char* name;
    std::vector<TiffEntry> entries;
    size_t fileSize;
    bool complete;
    uint64_t stripBytes;
    bool tiled = false;
  } cases[] = {
      {"whole", rgb(four, {strip, strip, strip, strip}), data + 4 * strip, true, strip},
      {"last strip cut", rgb(four, {strip, strip, strip, strip}), data + 4 * strip - 1, false, strip},
      {"a strip of no bytes", rgb(four, {strip, 0, strip, strip}), data + 4 * strip, false, strip},
      {"a strip past the end", rgb({data, data, data, 1u << 30}, {strip, strip, strip, strip}), data + strip, false, strip},
      {"fewer strips than rows need", rgb({data, data, data}, {strip, strip, strip}), data + strip, false, strip},
      // Strips sharing the same bytes are the decoder's business, not the scan's.
      {"shared strip", rgb({data, data, data, data}, {strip, strip, strip, strip}), data + strip, true, strip},
      // Planar: one strip per sample and band, so four are too few.
      {"planar short", rgb(four, {strip, strip, strip, strip}, {{kPlanarConfiguration, kShort, {kPlanar}}}),
       data + 4 * strip, false, strip},
      // 32 x 32 tiles: 2 across, 1 down.
      {"tiled",
       {{kImageWidth, kLong, {64}}, {kImageLength, kLong, {32}}, {kSamplesPerPixel, kShort, {3}},
        {kBitsPerSample, kShort, {8, 8, 8}}, {kTileWidth, kShort, {32}}, {kTileLength, kShort, {32}},
        {kTileOffsets, kLong, {data, data + 3072}}, {kTileByteCounts, kLong, {3072, 3072}}},
       data + 2 * 3072, true, 32 * 32 * 3, true},
  };
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::kBig ? " MM" : " II"));
      const std::vector<uint8_t> b = BuildTiff(order, c.entries, c.fileSize);
      ASSERT_EQ(b.size(), c.fileSize) << "the directory runs into the data";
      ASSERT_EQ(SniffPicture(b), PictureKind::kTiff);
      MemorySource source(b);
      const TiffInfo info = ScanTiff(source, {64, 32});
      EXPECT_EQ(info.complete, c.complete);
      EXPECT_EQ(info.stripBytes, c.stripBytes);
      EXPECT_EQ(info.tiled, c.tiled);
    }
  }
  // No directory to be read: the worst case, for libtiff to refuse.
  const std::vector<uint8_t> header = {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0};
  MemorySource none(header);
  const TiffInfo worst = ScanTiff(none, {100, 10});
  EXPECT_TRUE(worst.complete);
  EXPECT_EQ(worst.stripBytes, 100u * 10 * 8);
  EXPECT_TRUE(ScanTiff(none, {}).complete) << "nothing to decode, nothing to divide by";

  // Committed: the second of two strips has no bytes.
  const std::vector<uint8_t> nostrip = Fixture("tiff_nostrip.tif");
  MemorySource cut(nostrip);
  EXPECT_FALSE(ScanTiff(cut, {32, 16}).complete);
}

// ---------------------------------------------------------------------------------------
// The budget: the hostile fixtures' announcements are refused before any decoder runs,
// and a JPEG takes the scale that covers its fitted size within the budget.

DecodeNeeds JpegNeeds(PictureSize stored, uint64_t fixed = 0) {
  DecodeNeeds n;
  n.kind = PictureKind::kJpeg;
  n.stored = stored;
  n.picture = {32, false, true};  // the decoder's colour JPEG: 32-bit RGB
  n.fixedBytes = fixed;
  return n;
}

TEST(DecodeBudget, HostileAnnouncementsAreRefusedFromTheHeader) {
  struct Case {
    const char* name;
    DecodeNeeds needs;
    bool fits;
  };
  DecodeNeeds gif8000;
  gif8000.kind = PictureKind::kGif;
  gif8000.stored = ScanGif(Fixture("gif_8000.gif")).screen;
  DecodeNeeds grey12000;  // 8-bit grey TIFF: 144 MB, and its RGB32 copy
  grey12000.kind = PictureKind::kTiff;
  grey12000.stored = {12000, 12000};
  grey12000.picture = {8, false, false};
  DecodeNeeds rgb5000 = grey12000;  // 100 MB of RGB32 in strips of 8 rows: shown
  rgb5000.stored = {5000, 5000};
  rgb5000.picture = {32, false, true};
  rgb5000.tiff.stripBytes = 5000 * 3 * 8;
  DecodeNeeds palette;  // an 8-bit palette picture converts through a second copy
  palette.kind = PictureKind::kBmp;
  palette.stored = {9000, 9000};
  palette.picture = {8, true, false};
  const JpegInfo prog = [] {
    std::vector<uint8_t> b = Fixture("quad_prog.jpg");
    return ScanJpeg(b);
  }();
  const Case cases[] = {
      {"gif 8000", gif8000, false},
      {"grey tiff 12000", grey12000, false},
      {"rgb tiff 5000", rgb5000, true},
      {"palette bmp 9000", palette, false},
      {"jpeg 7000 x 7000", JpegNeeds({7000, 7000}), true},
      {"jpeg 8000 x 8000", JpegNeeds({8000, 8000}), false},
      {"small progressive", JpegNeeds({48, 32}, prog.coefficientBytes), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithinBudget(c.needs, c.needs.stored), c.fits) << DecodeCost(c.needs, c.needs.stored);
    EXPECT_GE(DecodeCost(c.needs, c.needs.stored), PictureBytes(c.needs.stored, c.needs.picture.bitsPerPixel));
  }
  EXPECT_EQ(prog.coefficientBytes, 3u * 6 * 4 * 128) << "6 x 4 blocks of 64 coefficients per component";
}

TEST(DecodeBudget, JpegTakesTheScaleThatCoversItsFittedSize) {
  struct Case {
    PictureSize stored, fitted;
    bool turned;
    uint64_t fixed;
    int scale;
  } cases[] = {
      {{16384, 16384}, {1080, 1080}, false, 0, 8},  // an eighth covers a 1080-line screen
      {{16384, 16384}, {8000, 8000}, false, 0, 4},  // a half would, but is over the budget
      {{1200, 800}, {300, 200}, false, 0, 4},       // exactly a quarter
      {{1200, 800}, {1200, 800}, false, 0, 1},      // fits already: nothing to gain
      {{1200, 800}, {1000, 666}, false, 0, 1},      // half would be below the fitted size
      {{320, 192}, {192, 320}, true, 0, 1},         // turned: the upright sides count
      {{320, 192}, {96, 160}, true, 0, 2},
      {{7, 7}, {1, 1}, false, 0, 4},                // an eighth would have no pixels
      // Coefficients held whatever the scale: no scale fits, the smallest is tried.
      {{15000, 15000}, {1080, 1080}, false, uint64_t(1) << 31, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored.w) + " to " + std::to_string(c.fitted.w));
    DecodeNeeds n = JpegNeeds(c.stored, c.fixed);
    n.turned = n.transformed = c.turned;
    EXPECT_EQ(ChooseJpegScale(n, c.fitted), c.scale);
  }
  const DecodeNeeds turned = [] {
    DecodeNeeds n = JpegNeeds({320, 192});
    n.turned = true;
    return n;
  }();
  EXPECT_EQ(Upright(turned, {320, 192}), (PictureSize{192, 320}));
  EXPECT_EQ(ScaledBy({1203, 797}, 4), (PictureSize{300, 199}));
}

}  // namespace
}  // namespace bf

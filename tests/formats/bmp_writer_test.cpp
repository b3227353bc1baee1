// The BMP encoder checked against a small independent reader written from the format's
// description: header fields, row order and padding at every depth and odd widths, the
// 5-5-5 and 32-bit layouts, exact palettes, colour reduction, and the atomic replacement.
#include "formats/bmp_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace bf {
namespace {

namespace fs = std::filesystem;

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

struct Decoded {
  int32_t w = 0, h = 0, bpp = 0;
  std::vector<uint32_t> px;  // top-down, 0x00RRGGBB
};

// Reads back what the encoder promises to write: BI_RGB, bottom-up, 4-byte rows.
Decoded ReadBmp(const std::vector<uint8_t>& b) {
  Decoded d;
  EXPECT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  const uint32_t off = Le32(b, 10);
  d.w = int32_t(Le32(b, 18));
  d.h = int32_t(Le32(b, 22));
  d.bpp = int32_t(Le16(b, 28));
  const size_t stride = (size_t(d.w) * d.bpp + 31) / 32 * 4;
  d.px.resize(size_t(d.w) * d.h);
  for (int32_t y = 0; y < d.h; ++y) {
    const uint8_t* row = &b[off + stride * size_t(d.h - 1 - y)];
    for (int32_t x = 0; x < d.w; ++x) {
      uint32_t c = 0;
      auto pal = [&](uint32_t i) { return Le32(b, 54 + 4 * i) & 0xFFFFFF; };
      switch (d.bpp) {
        case 1: c = pal((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: c = pal((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
        case 8: c = pal(row[x]); break;
        case 16: {
          uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
          auto up = [](uint32_t f) { return (f << 3) | (f >> 2); };
          c = up(v >> 10 & 31) << 16 | up(v >> 5 & 31) << 8 | up(v & 31);
          break;
        }
        case 24: c = uint32_t(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x]; break;
        case 32: c = Le32(b, size_t(row - b.data()) + 4 * x) & 0xFFFFFF; break;
      }
      d.px[size_t(y) * d.w + x] = c;
    }
  }
  return d;
}

std::vector<uint32_t> Pattern(int32_t w, int32_t h, int colors) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t k = uint32_t(x * 7 + y * 13) % uint32_t(colors);
      px[size_t(y) * w + x] = 0xFF000000u | (k * 2654435761u >> 8 & 0xFFFFFF);
    }
  return px;
}

// A smooth colour field: far more colours than any palette holds.
std::vector<uint32_t> Gradient(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t r = uint32_t(x * 255 / std::max(1, w - 1)), g = uint32_t(y * 255 / std::max(1, h - 1));
      uint32_t b = uint32_t((x + y) * 255 / std::max(1, w + h - 2));
      px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

PixelView View(const std::vector<uint32_t>& px, int32_t w, int32_t h) { return {px.data(), w, h, size_t(w)}; }

TEST(BmpWriter, HeaderRowsAndPaddingAtEveryDepthAndOddWidths) {
  for (int32_t bpp : {1, 4, 8, 16, 24, 32}) {
    for (int32_t w : {1, 2, 3, 5, 7, 9, 31, 33}) {
      SCOPED_TRACE("bpp " + std::to_string(bpp) + " width " + std::to_string(w));
      const int32_t h = 4;  // rows 0 and 3 differ, so a flipped order shows
      // Few enough colours for every palette depth, so the round trip is exact.
      std::vector<uint32_t> px = Pattern(w, h, 2);
      std::vector<uint8_t> file = EncodeBmp(View(px, w, h), bpp);
      const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
      const size_t palette = bpp <= 8 ? (size_t(1) << bpp) * 4 : 0;
      ASSERT_EQ(file.size(), 54 + palette + stride * h);
      EXPECT_EQ(Le32(file, 2), file.size());
      EXPECT_EQ(Le32(file, 10), 54 + palette);
      EXPECT_EQ(Le32(file, 14), 40u);
      EXPECT_EQ(Le16(file, 26), 1u);
      EXPECT_EQ(Le32(file, 30), 0u);  // BI_RGB
      EXPECT_EQ(Le32(file, 34), stride * h);
      Decoded d = ReadBmp(file);
      EXPECT_EQ(d.w, w);
      EXPECT_EQ(d.h, h);  // positive height: bottom-up rows
      EXPECT_EQ(d.bpp, bpp);
      for (size_t i = 0; i < px.size(); ++i) {
        uint32_t want = px[i] & 0xFFFFFF;
        if (bpp == 16) {
          auto q = [](uint32_t c) { uint32_t f = (c * 31 + 127) / 255; return (f << 3) | (f >> 2); };
          want = q(want >> 16) << 16 | q(want >> 8 & 255) << 8 | q(want & 255);
        }
        ASSERT_EQ(d.px[i], want) << "pixel " << i;
      }
      // Row padding is zero: nothing of a neighbouring row or of memory leaks in.
      const size_t used = (size_t(w) * bpp + 7) / 8;
      for (int32_t y = 0; y < h; ++y)
        for (size_t i = used; i < stride; ++i) EXPECT_EQ(file[54 + palette + stride * y + i], 0) << y;
    }
  }
}

TEST(BmpWriter, SixteenBitIsFiveFiveFiveAndThirtyTwoBitIsOpaque) {
  std::vector<uint32_t> px = {0xFFFF8000u, 0x00123456u};
  std::vector<uint8_t> f16 = EncodeBmp(View(px, 2, 1), 16);
  const uint32_t v = Le16(f16, 54);
  EXPECT_EQ(v >> 15, 0u);         // top bit unused
  EXPECT_EQ(v >> 10 & 31, 31u);   // red
  EXPECT_EQ(v >> 5 & 31, 16u);    // 128 rounds to 16 of 31
  EXPECT_EQ(v & 31, 0u);
  std::vector<uint8_t> f32 = EncodeBmp(View(px, 2, 1), 32);
  EXPECT_EQ(Le32(f32, 54), 0xFFFF8000u);
  EXPECT_EQ(Le32(f32, 58), 0xFF123456u);  // a transparent-looking input is still written opaque
}

TEST(BmpWriter, PaletteDepthsKeepTheImagesOwnColoursWhenTheyFit) {
  struct Case {
    int32_t bpp;
    int colors;
  } cases[] = {{1, 2}, {4, 16}, {8, 256}, {8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bpp, " + std::to_string(c.colors) + " colours");
    std::vector<uint32_t> px = Pattern(32, 32, c.colors);
    Decoded d = ReadBmp(EncodeBmp(View(px, 32, 32), c.bpp));
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(d.px[i], px[i] & 0xFFFFFF) << i;
  }
}

TEST(BmpWriter, ManyColoursAreReducedAndDitheredCloseToTheOriginal) {
  const int32_t w = 64, h = 64;
  std::vector<uint32_t> px = Gradient(w, h);
  struct Case {
    int32_t bpp;
    size_t maxColors;
    double maxMeanError;  // per channel, on 8x8 block averages (what the eye sees)
  } cases[] = {{8, 256, 2.0}, {4, 16, 6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    Decoded d = ReadBmp(EncodeBmp(View(px, w, h), c.bpp));
    std::set<uint32_t> distinct(d.px.begin(), d.px.end());
    EXPECT_LE(distinct.size(), c.maxColors);
    EXPECT_GT(distinct.size(), c.maxColors / 2);  // the palette is actually used
    double err = 0;
    int n = 0;
    for (int32_t by = 0; by < h; by += 8)
      for (int32_t bx = 0; bx < w; bx += 8)
        for (int sh : {16, 8, 0}) {
          double a = 0, b = 0;
          for (int32_t y = by; y < by + 8; ++y)
            for (int32_t x = bx; x < bx + 8; ++x) {
              a += (px[size_t(y) * w + x] >> sh) & 255;
              b += (d.px[size_t(y) * w + x] >> sh) & 255;
            }
          err += std::abs(a - b) / 64;
          ++n;
        }
    EXPECT_LT(err / n, c.maxMeanError);
  }
}

TEST(BmpWriter, OneBitIsBlackAndWhiteWithTheGreyLevelKept) {
  for (uint32_t grey : {64u, 128u, 200u}) {
    SCOPED_TRACE(grey);
    // Grey plus a little texture so it is not a two-colour image.
    std::vector<uint32_t> px(64 * 64);
    for (size_t i = 0; i < px.size(); ++i) {
      uint32_t g = grey + (i % 3);
      px[i] = 0xFF000000u | g << 16 | g << 8 | g;
    }
    Decoded d = ReadBmp(EncodeBmp(View(px, 64, 64), 1));
    size_t white = 0;
    for (uint32_t c : d.px) {
      ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
      white += c == 0xFFFFFF;
    }
    EXPECT_NEAR(double(white) / d.px.size(), (grey + 1) / 255.0, 0.03);
  }
}

// The dithering pinned to the index: one error-diffusion loop serves the black and
// white palette (by luminance) and every other (by weighted colour distance), so both
// are fixed here on a small gradient, serpentine rows and odd width included, and the
// whole palette path at each palette depth by the file's checksum.
std::string IndexRows(const std::vector<uint8_t>& idx, int32_t w) {
  std::string rows;
  for (size_t i = 0; i < idx.size(); ++i) rows += (i % size_t(w) == 0 && i ? "|" : "") + std::to_string(idx[i]);
  return rows;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(BmpWriter, DitheringIsPinnedForBlackAndWhiteAndForColourPalettes) {
  const int32_t w = 11, h = 5;
  const std::vector<uint32_t> px = Gradient(w, h);
  struct Case {
    const char* name;
    std::vector<uint32_t> palette;
    const char* rows;
  } cases[] = {
      {"black and white", {0x000000, 0xFFFFFF},
       "00000000010|"
       "00100101101|"
       "01010101010|"
       "10101011111|"
       "10111111111"},
      {"four colours", {0x000000, 0xFF0000, 0x00FF80, 0x8080FF},
       "00001013131|"
       "00030333133|"
       "22121313333|"
       "20222323333|"
       "22222222233"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndexRows(MapToPalette(View(px, w, h), c.palette), w), c.rows);
  }
  const std::vector<uint32_t> big = Gradient(24, 16);  // 384 colours: more than any palette holds
  const std::pair<int32_t, uint64_t> files[] = {{1, 4209080869177976227ull}, {4, 7100645483594464414ull}, {8, 3089789006391255740ull}};
  for (const auto& [bpp, sum] : files)
    EXPECT_EQ(Fnv1a(EncodeBmp(View(big, 24, 16), bpp)), sum) << bpp << " bpp";
}

TEST(BmpWriter, ReduceColorsInPlaceStaysWithinTheLimit) {
  for (int limit : {2, 16, 256}) {
    std::vector<uint32_t> px = Gradient(50, 40);
    ReduceColors(px.data(), 50, 40, 50, limit);
    std::set<uint32_t> distinct(px.begin(), px.end());
    EXPECT_LE(distinct.size(), size_t(limit)) << limit;
    for (uint32_t c : px) ASSERT_EQ(c >> 24, 0xFFu);
  }
  // A stride wider than the row: the pixels beyond the width stay untouched.
  std::vector<uint32_t> px = Gradient(8, 4);
  std::vector<uint32_t> wide(12 * 4, 0x12345678u);
  for (int y = 0; y < 4; ++y) std::copy_n(&px[y * 8], 8, &wide[y * 12]);
  ReduceColors(wide.data(), 8, 4, 12, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 8; x < 12; ++x) EXPECT_EQ(wide[y * 12 + x], 0x12345678u);
}

TEST(BmpWriter, RefusesWhatItCannotWrite) {
  std::vector<uint32_t> px = Pattern(4, 4, 2);
  for (int32_t bpp : {0, 2, 12, 48}) EXPECT_TRUE(EncodeBmp(View(px, 4, 4), bpp).empty()) << bpp;
  EXPECT_TRUE(EncodeBmp(View(px, 0, 4), 24).empty());
  EXPECT_TRUE(EncodeBmp({nullptr, 4, 4, 4}, 24).empty());
}

class BmpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bmp_writer_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(BmpFileTest, ReplacesAnOlderFileAtomically) {
  const fs::path target = dir_ / "wall.bmp";
  std::ofstream(target) << "old contents";
  ::chmod(target.c_str(), 0600);
  // A reader that has the old file open keeps seeing it whole: the new file arrives by
  // rename, never by rewriting the old one in place.
  FILE* reader = std::fopen(target.c_str(), "rb");
  ASSERT_NE(reader, nullptr);

  std::vector<uint32_t> px = Pattern(10, 6, 5);
  std::string error;
  ASSERT_TRUE(WriteBmpFile(target.string(), View(px, 10, 6), 24, &error)) << error;

  char buf[32] = {};
  size_t n = std::fread(buf, 1, sizeof buf, reader);
  std::fclose(reader);
  EXPECT_EQ(std::string(buf, n), "old contents");
  EXPECT_EQ(Read(target), EncodeBmp(View(px, 10, 6), 24));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the replaced file's permissions are kept
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(BmpFileTest, FailuresReportAndLeaveNothingBehind) {
  std::vector<uint32_t> px = Pattern(4, 4, 2);
  std::string error;
  EXPECT_FALSE(WriteBmpFile((dir_ / "missing" / "x.bmp").string(), View(px, 4, 4), 24, &error));
  EXPECT_FALSE(error.empty());

  fs::create_directory(dir_ / "folder.bmp");
  error.clear();
  EXPECT_FALSE(WriteBmpFile((dir_ / "folder.bmp").string(), View(px, 4, 4), 24, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.bmp"));

  const fs::path target = dir_ / "keep.bmp";
  std::ofstream(target) << "old";
  EXPECT_FALSE(WriteBmpFile(target.string(), View(px, 4, 4), 2, &error));
  EXPECT_EQ(Read(target), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace bf

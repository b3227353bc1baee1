// Where the fields of a Windows bitmap file stand, from the file's first byte: the
// file header (BITMAPFILEHEADER), then the DIB header of one of two families, the
// 12-byte BITMAPCOREHEADER (16-bit sides) or the 40-byte BITMAPINFOHEADER and the
// longer headers that extend it (32-bit sides, signed height: negative is top-down).
// The writer and the scanner read the same table.
#pragma once
#include <cstddef>
#include <cstdint>

namespace bf::bmp {

// BITMAPFILEHEADER
constexpr size_t kMagic = 0;        // "BM"
constexpr size_t kFileSize = 2;     // 32 bits
constexpr size_t kPixelOffset = 10; // 32 bits: where the rows start
constexpr size_t kFileHeaderBytes = 14;

// Every DIB header starts with its own size, which tells the family.
constexpr size_t kDibSize = 14;  // 32 bits
enum DibHeaderSize : uint32_t { kCoreHeaderBytes = 12, kInfoHeaderBytes = 40 };

// BITMAPCOREHEADER
constexpr size_t kCoreWidth = 18;     // 16 bits
constexpr size_t kCoreHeight = 20;    // 16 bits
constexpr size_t kCoreBitCount = 24;  // 16 bits (after the planes at 22)
constexpr size_t kCorePaletteEntryBytes = 3;  // RGBTRIPLE

// BITMAPINFOHEADER
constexpr size_t kWidth = 18;          // 32 bits, signed
constexpr size_t kHeight = 22;         // 32 bits, signed
constexpr size_t kPlanes = 26;         // 16 bits, always 1
constexpr size_t kBitCount = 28;       // 16 bits
constexpr size_t kCompression = 30;    // 32 bits
constexpr size_t kImageSize = 34;      // 32 bits: the pixel data's bytes (may be 0 for BI_RGB)
constexpr size_t kXPelsPerMeter = 38;  // 32 bits
constexpr size_t kYPelsPerMeter = 42;  // 32 bits
constexpr size_t kColorsUsed = 46;     // 32 bits: 0 is every entry the depth allows
constexpr size_t kColorsImportant = 50;
constexpr size_t kInfoHeaderEnd = kFileHeaderBytes + kInfoHeaderBytes;
constexpr size_t kPaletteEntryBytes = 4;  // RGBQUAD
// BI_BITFIELDS with a 40-byte header: the three colour masks follow it.
constexpr size_t kBitfieldMaskBytes = 12;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
};

constexpr uint32_t k96DpiPelsPerMeter = 3780;

}  // namespace bf::bmp

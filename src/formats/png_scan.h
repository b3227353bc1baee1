// The PNG chunk walk (ISO/IEC 15948): the header's figures and whether the chunks run
// whole from IHDR through IEND.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/picture_kind.h"

namespace bf {

namespace png {

constexpr size_t kSignatureBytes = 8;

// A chunk: its data's length (31 bits), its type, the data, a CRC.
constexpr size_t kChunkLength = 0;
constexpr size_t kChunkType = 4;
constexpr size_t kChunkData = 8;
constexpr size_t kChunkOverhead = 12;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

// IHDR, from its data's start.
constexpr size_t kHeaderWidth = 0;   // 32 bits
constexpr size_t kHeaderHeight = 4;  // 32 bits
constexpr size_t kHeaderBitDepth = 8;
constexpr size_t kHeaderColorType = 9;
constexpr size_t kHeaderInterlace = 12;
constexpr uint32_t kHeaderBytes = 13;

enum ColorType : uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgbAlpha = 6 };

// Samples per pixel of a colour type (0 for none the format has).
int Channels(uint8_t colorType);

}  // namespace png

struct PngInfo {
  bool complete = false;  // IHDR first, an IDAT, IEND, every chunk inside the file
  PictureSize size;
  int bitDepth = 0;
  uint8_t colorType = 0;
  bool interlaced = false;
  int bitsPerPixel = 0;  // as the file stores it
};

PngInfo ScanPng(Bytes bytes);

}  // namespace bf

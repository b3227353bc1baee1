// The first directory of a TIFF file (TIFF 6.0): what libtiff holds besides the
// picture while it decodes, and whether every strip (tile) the picture needs has bytes
// inside the file. libtiff's RGBA reader carries on past a strip of no bytes and shows
// whatever its buffer held, memory of earlier pictures included; it refuses a strip cut
// short by itself.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/picture_kind.h"

namespace bf {

namespace tiff {

// The header: byte order ("II" or "MM"), 42, the first directory's offset.
constexpr size_t kHeaderBytes = 8;
constexpr size_t kFirstDirectory = 4;  // 32 bits

// A directory: an entry count, then entries of 12 bytes.
constexpr size_t kEntryCountBytes = 2;
constexpr size_t kEntryBytes = 12;
constexpr size_t kEntryTag = 0;    // 16 bits
constexpr size_t kEntryType = 2;   // 16 bits
constexpr size_t kEntryCount = 4;  // 32 bits: how many values
constexpr size_t kEntryValue = 8;  // the values when they fit in 4 bytes, else their offset
constexpr size_t kInlineValueBytes = 4;

enum Tag : uint32_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometricInterpretation = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfiguration = 284,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
};

enum FieldType : uint32_t { kShort = 3, kLong = 4 };

enum PlanarConfiguration : uint32_t { kChunky = 1, kPlanar = 2 };

}  // namespace tiff

struct TiffInfo {
  // One strip (or tile) decoded at a time when libtiff goes through its RGBA reader,
  // and the compressed bytes of one.
  uint64_t stripBytes = 0;
  bool tiled = false;
  bool complete = true;
};

// size: the picture's, as the decoder's header reader gave it. A directory that cannot
// be read leaves the worst case (the whole picture in one strip at 16 bits for four
// samples): libtiff will refuse such a file anyway.
TiffInfo ScanTiff(ByteSource& file, PictureSize size);

}  // namespace bf

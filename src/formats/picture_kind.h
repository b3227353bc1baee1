// What a picture file is, told by its first bytes: the formats the imaging component
// decodes.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"

namespace bf {

enum class PictureKind { kUnknown, kBmp, kJpeg, kGif, kTiff, kPng, kWebp };

// The first 16 bytes are enough.
PictureKind SniffPicture(Bytes head);

// The decoder's name for the format ("bmp", "jpeg", "gif", "tiff", "png", "webp"; ""
// for none).
const char* PictureFormatName(PictureKind kind);

// A picture's width and height in pixels, as a file announces or a decode makes them.
struct PictureSize {
  int32_t w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  uint64_t area() const { return w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) : 0; }
  bool operator==(const PictureSize&) const = default;
};

}  // namespace bf

#include "formats/png_scan.h"

#include <algorithm>

namespace bf {

namespace png {

int Channels(uint8_t colorType) {
  switch (colorType) {
    case kGray:
    case kPalette: return 1;
    case kGrayAlpha: return 2;
    case kRgb: return 3;
    case kRgbAlpha: return 4;
    default: return 0;
  }
}

}  // namespace png

using namespace png;

PngInfo ScanPng(Bytes bytes) {
  PngInfo info;
  const ByteReader r(bytes, ByteOrder::kBig);
  size_t pos = kSignatureBytes;
  bool header = false, data = false;
  while (r.Has(pos, kChunkOverhead)) {
    const uint32_t len = r.U32(pos + kChunkLength);
    if (len > kMaxChunkLength || !r.Has(pos + kChunkData, size_t(len) + 4)) return info;
    const size_t at = pos + kChunkData;
    if (!header) {
      if (!r.Matches(pos + kChunkType, "IHDR") || len != kHeaderBytes) return info;
      header = true;
      info.size = {int32_t(std::min<uint32_t>(r.U32(at + kHeaderWidth), kMaxChunkLength)),
                   int32_t(std::min<uint32_t>(r.U32(at + kHeaderHeight), kMaxChunkLength))};
      info.bitDepth = r.U8(at + kHeaderBitDepth);
      info.colorType = r.U8(at + kHeaderColorType);
      info.interlaced = r.U8(at + kHeaderInterlace) != 0;
      info.bitsPerPixel = info.bitDepth * Channels(info.colorType);
    } else if (r.Matches(pos + kChunkType, "IDAT")) {
      data = true;
    } else if (r.Matches(pos + kChunkType, "IEND")) {
      info.complete = data && !info.size.empty() && info.bitsPerPixel > 0;
      return info;
    }
    pos = at + len + 4;
  }
  return info;
}

}  // namespace bf

/*
 * Judges from a bitmap's leading bytes and its file size whether the header is usable and the file
 * long enough for its pixels, filling in the depth or an error.
 */
#include "formats/bmp_scan.h"

#include <algorithm>

#include "formats/bmp_layout.h"

namespace bf {

using namespace bmp;

BmpInfo CheckBmp(Bytes head, uint64_t fileSize) {
  BmpInfo info;
  auto fail = [&](const char* why) {
    info.error = why;
    return info;
  };
  const ByteReader r(head);
  // These 26 bytes cover every core header field; the longer family is checked again up to its
  // colour count.
  if (!r.Has(0, kFileHeaderBytes + kCoreHeaderBytes)) return fail("truncated BMP header");
  const uint32_t offBits = r.Le32(kPixelOffset), dib = r.Le32(kDibSize);
  int64_t w = 0, h = 0;
  uint32_t compression = kRgb, sizeImage = 0, colors = 0, entryBytes = kPaletteEntryBytes;
  if (dib == kCoreHeaderBytes) {
    w = r.Le16(kCoreWidth);
    h = r.Le16(kCoreHeight);
    info.bpp = int32_t(r.Le16(kCoreBitCount));
    entryBytes = kCorePaletteEntryBytes;
  } else if (dib >= kInfoHeaderBytes && r.Has(kColorsUsed, 4)) {
    w = int32_t(r.Le32(kWidth));
    h = int32_t(r.Le32(kHeight));
    info.bpp = int32_t(r.Le16(kBitCount));
    compression = r.Le32(kCompression);
    sizeImage = r.Le32(kImageSize);
    colors = r.Le32(kColorsUsed);
  } else {
    return fail("unknown BMP header");
  }
  // Height is already 64 bits wide here, so negating even -2^31 cannot overflow.
  h = h < 0 ? -h : h;
  if (w <= 0 || h <= 0) return fail("BMP without pixels");
  // Zero means a full palette: 4 bits give 16 entries.
  if (colors == 0 && info.bpp <= 8) colors = 1u << std::clamp(info.bpp, 1, 8);
  if (colors > 256) return fail("damaged BMP palette");
  // Qt reads the rows from the pixel offset or, when that points into the header or
  // the palette, from where the palette ends.
  uint64_t start = kFileHeaderBytes + uint64_t(dib) + uint64_t(colors) * entryBytes;
  // Longer headers already count the masks in their own size.
  if (dib == kInfoHeaderBytes && compression == kBitfields) start += kBitfieldMaskBytes;
  start = std::max<uint64_t>(start, offBits);
  // Compressed rows have no computable length, so the declared size stands.
  uint64_t need = uint64_t(offBits) + sizeImage;
  if (compression == kRgb || compression == kBitfields || compression == kAlphaBitfields) {
    // Rows are padded to four bytes: 3 pixels at 24 bits take 12, not 9.
    const uint64_t stride = (uint64_t(w) * uint64_t(std::max(info.bpp, 1)) + 31) / 32 * 4;
    need = start + stride * uint64_t(h);
  }
  if (fileSize < need) return fail("truncated BMP file");
  info.ok = true;
  return info;
}

}  // namespace bf

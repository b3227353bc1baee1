// The memory a picture may take to decode, told from its header before decoding: a
// file of a few bytes may announce a picture of any size, so this decides alone. The
// budget is the most one decode may hold at once: the file's bytes, the decoder's
// picture and buffers, the turned copy and the RGB32 result. A decode over it fails,
// except that a JPEG the caller wants smaller takes one of libjpeg's reduced scales.
//
// No picture may take more than 256 MB, and the whole saver no more than 300 MB at
// 1080p; its own windows and buffers take some 65 MB there, hence 224 MiB.
#pragma once
#include <cstdint>

#include "formats/picture_kind.h"
#include "formats/png_scan.h"
#include "formats/tiff_scan.h"
#include "formats/webp_scan.h"

namespace bf {

namespace budget {
constexpr uint64_t kMaxFilePixels = uint64_t(1) << 28;    // as announced
constexpr uint64_t kBytesPerDecode = uint64_t(224) << 20;
constexpr uint64_t kMaxReadWhole = uint64_t(256) << 20;   // the formats read into memory first
}  // namespace budget

// The picture the decoder makes, as far as its memory goes.
struct DecoderPicture {
  int bitsPerPixel = 32;
  bool palette = false;  // indexes into a colour table: converted through a second copy
  bool rgb32 = false;    // 32-bit RGB(A), which libtiff makes through its RGBA reader
};

// What a file asks of the decoder before it decodes: the figures the budget needs.
struct DecodeNeeds {
  PictureKind kind = PictureKind::kUnknown;
  PictureSize stored;        // as the file stores it, before any turning
  DecoderPicture picture;
  bool transformed = false;  // the decoder makes a turned or mirrored copy after decoding
  bool turned = false;       // ... that swaps the sides
  uint64_t fixedBytes = 0;   // held whatever the scale: the file's bytes, coefficients
  uint64_t gifBacking = 0;   // GIF: pixels of the second buffer
  bool twice = false;        // GIF: decoded again with another background
  TiffInfo tiff;
};

// Bytes of a picture whose rows are padded to 32 bits.
uint64_t PictureBytes(PictureSize s, int bitsPerPixel);

// The most memory a decode at this size holds at once: the decoder's picture (twice
// for a palette picture), its own buffers, the turned copy and the RGB32 result
// unless that conversion runs in place. The sum of all, although some are freed
// before others are made, so the figure is never below the real peak.
uint64_t DecodeCost(const DecodeNeeds& needs, PictureSize decode);

bool WithinBudget(const DecodeNeeds& needs, PictureSize decode);

// What the decoder holds besides the picture and the file's bytes, told from the scan:
// libpng's two rows at the file's depth and its inflater; libwebp's own copy of the
// file, the frame it decodes besides the canvas of an animation, the 32-bit pixels of
// a lossless frame or the alpha plane (and its decoder's) of a lossy one, and the lossy
// decoder's row caches.
uint64_t PngDecoderBytes(const PngInfo& png);
uint64_t WebpDecoderBytes(const WebpInfo& webp, uint64_t fileBytes);

// The stored picture at 1/d (sides rounded down), the size that makes libjpeg decode at
// its fast 1/d DCT scale.
PictureSize ScaledBy(PictureSize stored, int d);

// A stored size as the caller sees it, after the turn.
PictureSize Upright(const DecodeNeeds& needs, PictureSize stored);

// The JPEG scale to decode at (1, 2, 4 or 8) for a picture shown at `fitted` (upright):
// the smallest picture that still covers it; when that does not fit the budget, a
// smaller one does (the picture is then enlarged to the fitted size), so a JPEG shows
// whenever one of its scales fits. A side that is not a multiple of the scale loses its
// odd pixel to one resampling in the decoder.
int ChooseJpegScale(const DecodeNeeds& needs, PictureSize fitted);

}  // namespace bf

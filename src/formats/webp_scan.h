// The WebP container walk (RIFF, as Google's libwebp documents it): the canvas,
// what kind of bitstream the frames are, and whether every chunk is inside the file.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/picture_kind.h"

namespace bf {

namespace webp {

// "RIFF", the size of what follows it, "WEBP", then chunks.
constexpr size_t kRiffSize = 4;
constexpr size_t kFormTag = 8;
constexpr size_t kFirstChunk = 12;
constexpr size_t kRiffHeaderBytes = 8;

// A chunk: its FourCC, its payload's size, the payload padded to an even length.
constexpr size_t kChunkSize = 4;
constexpr size_t kChunkPayload = 8;

// VP8X: flags, 3 reserved bytes, canvas width - 1 and height - 1 (24 bits each).
constexpr size_t kExtendedFlags = 0;
constexpr size_t kCanvasWidth = 4;
constexpr size_t kCanvasHeight = 7;
constexpr size_t kExtendedBytes = 10;
enum ExtendedFlag : uint8_t { kAnimation = 0x02, kAlpha = 0x10 };

// ANMF: x / 2, y / 2, width - 1, height - 1 (24 bits each), duration, flags; then the
// frame's own chunks.
constexpr size_t kFrameWidth = 6;
constexpr size_t kFrameHeight = 9;
constexpr size_t kFrameHeaderBytes = 16;

// A lossy bitstream (VP8): a 3-byte frame tag, the start code, 14-bit width and height.
constexpr size_t kLossyStartCode = 3;
constexpr size_t kLossyWidth = 6;
constexpr size_t kLossyHeight = 8;
constexpr size_t kLossyHeaderBytes = 10;
constexpr uint32_t kLossySideMask = 0x3FFF;

// A lossless bitstream (VP8L): a signature byte, then width - 1 and height - 1 in 14
// bits each and the alpha hint, packed little-endian.
constexpr uint8_t kLosslessSignature = 0x2F;
constexpr size_t kLosslessBits = 1;
constexpr size_t kLosslessHeaderBytes = 5;
constexpr int kLosslessSideBits = 14;
constexpr uint32_t kLosslessSideMask = 0x3FFF;
constexpr int kLosslessAlphaShift = 28;

}  // namespace webp

struct WebpInfo {
  bool complete = false;  // the RIFF size inside the file, every chunk inside it, a bitstream
  PictureSize canvas;
  PictureSize largestFrame;
  bool animated = false;
  bool lossless = false;  // a lossless frame: libwebp decodes it whole into 32-bit pixels first
  bool alpha = false;     // an alpha plane beside a lossy frame, or a lossless frame's own
  uint32_t frames = 0;
};

WebpInfo ScanWebp(Bytes bytes);

}  // namespace bf

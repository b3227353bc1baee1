#include "formats/webp_scan.h"

#include <algorithm>

namespace bf {

namespace {

using namespace webp;

constexpr uint8_t kLossyStart[] = {0x9D, 0x01, 0x2A};

void CountFrame(WebpInfo& info, PictureSize s) {
  ++info.frames;
  info.largestFrame = {std::max(info.largestFrame.w, s.w), std::max(info.largestFrame.h, s.h)};
}

// The chunks from pos to end (a frame's, or the file's); false when one runs past end
// or a bitstream header is damaged.
bool WalkChunks(const ByteReader& r, size_t pos, size_t end, bool inFrame, WebpInfo& info) {
  while (pos < end) {
    if (pos + kChunkPayload > end) return false;
    const uint64_t size = r.Le32(pos + kChunkSize);
    const size_t at = pos + kChunkPayload;
    if (size > end - at) return false;
    if (r.Matches(pos, "VP8X")) {
      if (size < kExtendedBytes || inFrame) return false;
      const uint8_t flags = r.U8(at + kExtendedFlags);
      info.animated = flags & kAnimation;
      info.alpha = info.alpha || (flags & kAlpha);
      info.canvas = {int32_t(r.Le24(at + kCanvasWidth) + 1), int32_t(r.Le24(at + kCanvasHeight) + 1)};
    } else if (r.Matches(pos, "VP8 ")) {
      if (size < kLossyHeaderBytes || !r.Matches(at + kLossyStartCode, Bytes(kLossyStart))) return false;
      CountFrame(info, {int32_t(r.Le16(at + kLossyWidth) & kLossySideMask),
                        int32_t(r.Le16(at + kLossyHeight) & kLossySideMask)});
    } else if (r.Matches(pos, "VP8L")) {
      if (size < kLosslessHeaderBytes || r.U8(at) != kLosslessSignature) return false;
      const uint32_t bits = r.Le32(at + kLosslessBits);
      info.lossless = true;
      info.alpha = info.alpha || (bits >> kLosslessAlphaShift & 1);
      CountFrame(info, {int32_t((bits & kLosslessSideMask) + 1), int32_t((bits >> kLosslessSideBits & kLosslessSideMask) + 1)});
    } else if (r.Matches(pos, "ALPH")) {
      info.alpha = true;
    } else if (r.Matches(pos, "ANMF")) {
      if (size < kFrameHeaderBytes || inFrame) return false;
      if (!WalkChunks(r, at + kFrameHeaderBytes, at + size_t(size), true, info)) return false;
    }
    pos = at + size_t(size) + (size & 1);
  }
  return true;
}

}  // namespace

WebpInfo ScanWebp(Bytes bytes) {
  WebpInfo info;
  const ByteReader r(bytes);
  if (!r.Matches(0, "RIFF") || !r.Matches(kFormTag, "WEBP")) return info;
  const uint64_t end = uint64_t(r.Le32(kRiffSize)) + kRiffHeaderBytes;
  if (end > r.size() || end < kFirstChunk) return info;
  if (!WalkChunks(r, kFirstChunk, size_t(end), false, info) || info.frames == 0) return info;
  if (info.canvas.empty()) info.canvas = info.largestFrame;
  info.complete = !info.canvas.empty();
  return info;
}

}  // namespace bf

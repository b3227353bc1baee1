#include "formats/jpeg_scan.h"

#include <algorithm>

namespace bf {

namespace jpeg {

bool IsFrameHeader(uint8_t m) { return m >= kSof0 && m <= kSof15 && m != kDht && m != kJpg && m != kDac; }

bool IsProgressive(uint8_t m) { return m == kSof2 || m == kSof6 || m == kSof10 || m == kSof14; }

bool StandsAlone(uint8_t m) { return (m >= kRst0 && m <= kRst7) || m == kTem; }

}  // namespace jpeg

namespace {

using namespace jpeg;

// The frame header's figures; false when it is too short for its components.
bool ReadFrame(const ByteReader& r, size_t seg, size_t len, uint8_t marker, JpegInfo& info) {
  const int nc = r.U8(seg + kFrameComponents);
  if (nc == 0 || len < kFrameFixedBytes + kComponentBytes * size_t(nc)) return false;
  const uint32_t h = r.Be16(seg + kFrameHeight), w = r.Be16(seg + kFrameWidth);
  auto sampling = [&](int c) { return r.U8(seg + kFrameComponentList + kComponentBytes * size_t(c) + kComponentSampling); };
  int hmax = 1, vmax = 1;
  for (int c = 0; c < nc; ++c) {
    hmax = std::max(hmax, sampling(c) >> 4);
    vmax = std::max(vmax, sampling(c) & 15);
  }
  info.progressive = IsProgressive(marker);
  for (int c = 0; c < nc && info.progressive; ++c) {
    // Blocks of 8 x 8 coefficients of 2 bytes each, per component at its sampling.
    const int hs = std::max(1, sampling(c) >> 4), vs = std::max(1, sampling(c) & 15);
    const uint64_t bw = (uint64_t(w) * hs + 8 * hmax - 1) / (8 * hmax);
    const uint64_t bh = (uint64_t(h) * vs + 8 * vmax - 1) / (8 * vmax);
    info.coefficientBytes += bw * bh * 128;
  }
  info.components = nc;
  info.size = {int32_t(w), int32_t(h)};
  return true;
}

// From the first byte after a scan header to the next marker that is neither a
// stuffed 0xFF00 nor a restart marker; the file's size when it ends before one.
size_t SkipEntropyCodedData(const ByteReader& r, size_t pos) {
  for (;;) {
    pos = r.Find(kMarkerLead, pos);
    if (!r.Has(pos, 2)) return r.size();
    const uint8_t next = r.U8(pos + 1);
    if (next == kStuffed || (next >= kRst0 && next <= kRst7) || next == kFill) {
      pos += next == kFill ? 1 : 2;
      continue;
    }
    return pos;
  }
}

}  // namespace

JpegInfo ScanJpeg(Bytes bytes) {
  JpegInfo info;
  const ByteReader r(bytes);
  size_t pos = 2;  // after SOI
  while (pos < r.size()) {
    // Stray bytes before a marker are skipped, as libjpeg does.
    pos = r.Find(kMarkerLead, pos);
    while (pos < r.size() && r.U8(pos) == kMarkerLead) ++pos;
    if (pos >= r.size()) return info;
    const uint8_t m = r.U8(pos++);
    if (m == kEoi) {
      info.complete = info.components > 0;
      return info;
    }
    if (m == kSoi || m == kStuffed) return info;
    if (StandsAlone(m)) continue;
    if (!r.Has(pos, 2)) return info;
    const size_t len = r.Be16(pos);
    if (len < 2 || !r.Has(pos, len)) return info;
    if (IsFrameHeader(m) && len >= kFrameFixedBytes && !ReadFrame(r, pos, len, m, info)) return info;
    pos += len;
    if (m == kSos) pos = SkipEntropyCodedData(r, pos);
  }
  return info;
}

}  // namespace bf

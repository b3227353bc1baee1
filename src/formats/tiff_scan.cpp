#include "formats/tiff_scan.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "formats/saturating.h"

namespace bf {

namespace {

using namespace tiff;

// One directory entry and the file it belongs to.
struct Entry {
  ByteReader at;
  uint32_t tag() const { return at.U16(kEntryTag); }
  uint32_t type() const { return at.U16(kEntryType); }
  uint32_t count() const { return at.U32(kEntryCount); }
  uint32_t offset() const { return at.U32(kEntryValue); }
  // The first value, inline.
  uint64_t first() const { return type() == kShort ? at.U16(kEntryValue) : at.U32(kEntryValue); }
};

size_t UnitBytes(uint32_t type) { return type == kShort ? 2 : 4; }

// Every value of an entry, inline or stored elsewhere; empty when they are not all in
// the file.
std::vector<uint64_t> Values(ByteSource& file, const Entry& e) {
  std::vector<uint64_t> out;
  const size_t unit = UnitBytes(e.type());
  const uint64_t n = e.count();
  if (n * unit > file.Size()) return out;
  std::vector<uint8_t> stored;
  Bytes bytes = e.at.bytes().subspan(kEntryValue, kInlineValueBytes);
  if (n * unit > kInlineValueBytes) {
    stored = file.Read(e.offset(), size_t(n * unit));
    if (stored.size() < n * unit) return out;
    bytes = stored;
  }
  const ByteReader r(bytes, e.at.order());
  out.reserve(size_t(n));
  for (uint64_t k = 0; k < n; ++k) out.push_back(unit == 2 ? r.U16(2 * k) : r.U32(4 * k));
  return out;
}

// The largest of the bits per sample, which stand elsewhere when there are more than
// two samples.
uint64_t LargestBitsPerSample(ByteSource& file, const Entry& e) {
  const std::vector<uint8_t> all = file.Read(e.offset(), size_t(std::min<uint32_t>(e.count(), 64)) * 2);
  const ByteReader r(all, e.at.order());
  uint64_t v = 0;
  for (size_t k = 0; k + 1 < all.size(); k += 2) v = std::max<uint64_t>(v, r.U16(k));
  return v;
}

}  // namespace

TiffInfo ScanTiff(ByteSource& file, PictureSize size) {
  TiffInfo info;
  info.stripBytes = size.area() * 8;
  if (size.empty()) return info;
  const std::vector<uint8_t> head = file.Read(0, kHeaderBytes);
  if (head.size() < kHeaderBytes) return info;
  const ByteOrder order = head[0] == 'M' ? ByteOrder::kBig : ByteOrder::kLittle;
  const uint32_t at = ByteReader(head, order).U32(kFirstDirectory);
  const std::vector<uint8_t> countBytes = file.Read(at, kEntryCountBytes);
  if (countBytes.size() < kEntryCountBytes) return info;
  const uint32_t count = ByteReader(countBytes, order).U16(0);
  const std::vector<uint8_t> entries = file.Read(uint64_t(at) + kEntryCountBytes, size_t(count) * kEntryBytes);
  if (entries.size() < size_t(count) * kEntryBytes) return info;

  uint64_t bps = 1, spp = 1, rows = UINT32_MAX, tileW = 0, tileH = 0, planes = kChunky;
  auto entry = [&](uint32_t i) {
    return Entry{ByteReader(Bytes(entries).subspan(size_t(i) * kEntryBytes, kEntryBytes), order)};
  };
  std::optional<Entry> offsets, counts;
  for (uint32_t i = 0; i < count; ++i) {
    const Entry e = entry(i);
    if (e.type() != kShort && e.type() != kLong) continue;
    const uint32_t tag = e.tag();
    if (tag == kStripOffsets || tag == kTileOffsets) offsets = e;
    if (tag == kStripByteCounts || tag == kTileByteCounts) counts = e;
    uint64_t v = e.first();
    if (tag == kBitsPerSample && e.type() == kShort && e.count() > 2) v = LargestBitsPerSample(file, e);
    switch (tag) {
      case kBitsPerSample: bps = v; break;
      case kSamplesPerPixel: spp = v; break;
      case kRowsPerStrip: rows = v; break;
      case kTileWidth: tileW = v; break;
      case kTileLength: tileH = v; break;
      case kPlanarConfiguration: planes = v; break;
      default: break;
    }
  }
  info.tiled = tileW && tileH;
  const uint64_t w = info.tiled ? tileW : uint64_t(size.w);
  const uint64_t lines = info.tiled ? tileH : std::min<uint64_t>(std::max<uint64_t>(rows, 1), uint64_t(size.h));
  const uint64_t rowBits = SaturatingProduct({w, std::max<uint64_t>(bps, 1)});
  info.stripBytes = SaturatingProduct({lines, spp, rowBits / 8 + (rowBits % 8 != 0)});

  // The strips (tiles) the picture needs, each with bytes inside the file. Files that
  // lack the tags altogether are libtiff's to refuse.
  if (offsets && counts) {
    const uint64_t across = info.tiled ? (uint64_t(size.w) + tileW - 1) / tileW : 1;
    const uint64_t down = (uint64_t(size.h) + lines - 1) / lines;
    const uint64_t needed = SaturatingProduct({across, down, planes == kPlanar ? std::max<uint64_t>(spp, 1) : 1});
    const std::vector<uint64_t> from = Values(file, *offsets);
    const std::vector<uint64_t> len = Values(file, *counts);
    if (from.size() < needed || len.size() < needed) {
      info.complete = false;
    } else {
      const uint64_t fileSize = file.Size();
      for (uint64_t i = 0; i < needed && info.complete; ++i)
        info.complete = len[i] > 0 && from[i] < fileSize && len[i] <= fileSize - from[i];
    }
  }
  return info;
}

}  // namespace bf

#include "formats/gif_scan.h"

#include <algorithm>

namespace bf {

namespace {

using namespace gif;

size_t ColorTableEntries(uint8_t flags) {
  return flags & kColorTableFlag ? size_t(2) << (flags & kColorTableSizeMask) : 0;
}

// Past a chain of data sub-blocks and its terminator; false when the file ends first.
bool SkipSubBlocks(const ByteReader& r, size_t& pos) {
  while (pos < r.size()) {
    const size_t len = r.U8(pos++);
    if (len == 0) return true;
    pos += len;
  }
  return false;
}

// The index of the first global colour unlike the background's; -1 when none is.
int OtherBackground(const ByteReader& r, size_t colors) {
  const size_t bg = r.U8(kBackgroundIndex);
  if (bg >= colors || !r.Has(kScreenEnd, colors * kColorBytes)) return -1;
  const Bytes table = r.bytes().subspan(kScreenEnd, colors * kColorBytes);
  const Bytes bgColor = table.subspan(bg * kColorBytes, kColorBytes);
  for (size_t i = 0; i < colors; ++i)
    if (!std::equal(bgColor.begin(), bgColor.end(), table.begin() + ptrdiff_t(i * kColorBytes))) return int(i);
  return -1;
}

}  // namespace

GifInfo ScanGif(Bytes bytes) {
  GifInfo info;
  const ByteReader r(bytes);
  if (!r.Has(0, kScreenEnd)) return info;
  info.screen = {int32_t(r.Le16(kScreenWidth)), int32_t(r.Le16(kScreenHeight))};
  const size_t colors = ColorTableEntries(r.U8(kScreenFlags));
  size_t pos = kScreenEnd + kColorBytes * colors;
  bool restore = false;
  while (pos < r.size()) {
    const uint8_t block = r.U8(pos++);
    if (block == kExtension) {
      if (r.Has(pos, kControlFlags + 1) && r.U8(pos) == kGraphicControl && r.U8(pos + kControlBlockSize) > 0)
        restore = ((r.U8(pos + kControlFlags) >> kDisposalShift) & kDisposalMask) == kRestoreToPrevious;
      if (++pos > r.size() || !SkipSubBlocks(r, pos)) return info;  // the label, then sub-blocks
    } else if (block == kImageDescriptor) {
      if (!r.Has(pos, kImageDescriptorBytes)) return info;
      const uint8_t flags = r.U8(pos + kImageFlags);
      const uint32_t fw = r.Le16(pos + kImageWidth), fh = r.Le16(pos + kImageHeight);
      if (restore) info.backingPixels = uint64_t(fw) * fh;
      const bool covers = r.Le16(pos + kImageLeft) == 0 && r.Le16(pos + kImageTop) == 0 &&
                          fw >= uint32_t(info.screen.w) && fh >= uint32_t(info.screen.h);
      if (!covers) info.otherBackground = OtherBackground(r, colors);
      pos += kImageDescriptorBytes + kColorBytes * ColorTableEntries(flags);
      if (++pos > r.size()) return info;  // LZW minimum code size
      info.complete = SkipSubBlocks(r, pos);
      return info;
    } else {
      return info;  // trailer before any image, or garbage
    }
  }
  return info;
}

}  // namespace bf

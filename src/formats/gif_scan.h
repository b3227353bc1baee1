// The GIF block walk (GIF89a) up to the end of the first image, the one shown: whether
// its data is whole, and what Qt's reader holds and paints around it.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/picture_kind.h"

namespace bf {

namespace gif {

// Header and logical screen descriptor.
constexpr size_t kScreenWidth = 6;   // 16 bits
constexpr size_t kScreenHeight = 8;  // 16 bits
constexpr size_t kScreenFlags = 10;
constexpr size_t kBackgroundIndex = 11;
constexpr size_t kScreenEnd = 13;  // the global colour table follows

// Flags of the screen and of an image descriptor.
constexpr uint8_t kColorTableFlag = 0x80;
constexpr uint8_t kColorTableSizeMask = 0x07;  // 2 << n entries
constexpr size_t kColorBytes = 3;

// What starts a block.
enum Introducer : uint8_t { kExtension = 0x21, kImageDescriptor = 0x2C, kTrailer = 0x3B };
enum ExtensionLabel : uint8_t { kGraphicControl = 0xF9 };

// The graphic control extension, from its label.
constexpr size_t kControlBlockSize = 1;
constexpr size_t kControlFlags = 2;
constexpr int kDisposalShift = 2;
constexpr uint8_t kDisposalMask = 0x07;
enum Disposal : uint8_t { kRestoreToPrevious = 3 };

// The image descriptor, after its introducer.
constexpr size_t kImageLeft = 0, kImageTop = 2, kImageWidth = 4, kImageHeight = 6;
constexpr size_t kImageFlags = 8;
constexpr size_t kImageDescriptorBytes = 9;

}  // namespace gif

struct GifInfo {
  bool complete = false;
  PictureSize screen;
  // The first frame's area when its disposal asks to restore what lay beneath it: Qt
  // keeps a copy of that area in a second buffer.
  uint64_t backingPixels = 0;
  // Qt paints the screen around a first frame that does not cover it in the file's
  // background colour, and so the pixels that the frame's codes leave out. A second
  // decode with this background index instead (another colour) tells those pixels
  // apart; -1 when the fill cannot show a colour (no palette, or an index past it,
  // which Qt takes as transparent).
  int otherBackground = -1;
};

// The first image must be whole: its data sub-blocks end with the zero-length
// terminator inside the file.
GifInfo ScanGif(Bytes bytes);

}  // namespace bf

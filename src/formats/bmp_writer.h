// Windows BMP encoding at every depth the desktop accepts (1, 4, 8, 16, 24, 32 bits per
// pixel), and the colour reduction that the palette depths need. Plain C++ on purpose:
// Qt's BMP writer only knows a few depths, and the same reduction serves the imaging
// component's conversion to 8 bits, so the screen and the saved file agree.
//
// Files are BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB, rows bottom-up and padded to
// 4 bytes; 16 bits is 5-5-5; 32 bits writes 0xFF in the unused byte so that readers
// which take it for alpha still see an opaque picture. Palette depths use the image's
// own colours when they fit, otherwise an adaptive palette (median cut; black and white
// for 1 bit) with Floyd-Steinberg dithering.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bf {

// A view of 0xAARRGGBB pixels (alpha ignored); stride in pixels.
struct PixelView {
  const uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  size_t stride = 0;
  const uint32_t* Row(int32_t y) const { return pixels + size_t(y) * stride; }
};

bool IsBmpDepth(int32_t bpp);

// The palette (0x00RRGGBB) for up to maxColors entries: the image's exact colours when
// there are few enough, otherwise black/white (maxColors 2) or a median-cut palette.
std::vector<uint32_t> ChoosePalette(const PixelView& img, int maxColors);
// Palette index of every pixel, row-major, dithered unless every colour is in the
// palette exactly.
std::vector<uint8_t> MapToPalette(const PixelView& img, const std::vector<uint32_t>& palette);
// In place: at most maxColors (2..256) colours, dithered; opaque results.
void ReduceColors(uint32_t* pixels, int32_t width, int32_t height, size_t stride, int maxColors);

// The whole file in memory (empty on a depth it does not write or on a size too big for
// the format).
std::vector<uint8_t> EncodeBmp(const PixelView& img, int32_t bpp);
// Writes the file through a temporary file in the same folder and a rename, so a reader
// sees the old file or the new one, never a part; on failure the old file is untouched
// and no temporary is left behind.
bool WriteBmpFile(const std::string& path, const PixelView& img, int32_t bpp,
                  std::string* error = nullptr);

}  // namespace bf

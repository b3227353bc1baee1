// The picture scanners and the decode budget alone, without Qt or any decoder: every
// input goes through every scanner (whatever its first bytes say), cut short at a point
// the input picks, and the figures found go through the budget. Beyond memory safety
// (the sanitizers' part) the scans keep their promises: a file whose start is found
// whole stays whole when more bytes follow, a bitmap that fits a length fits a longer
// one, and the JPEG scale is one of libjpeg's with pixels left.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/bmp_scan.h"
#include "formats/byte_reader.h"
#include "formats/decode_budget.h"
#include "formats/gif_scan.h"
#include "formats/jpeg_scan.h"
#include "formats/picture_kind.h"
#include "formats/png_scan.h"
#include "formats/tiff_scan.h"
#include "formats/webp_scan.h"
#include "fuzz/fuzz_check.h"

namespace {

using bf::fuzz::Check;

// The pictures a decoder may make, as the budget sees them.
constexpr bf::DecoderPicture kPictures[] = {
    {1, true, false}, {8, true, false}, {8, false, false}, {32, false, true}, {64, false, false}};

void CheckBudget(bf::DecodeNeeds needs, uint32_t pick) {
  if (needs.stored.empty()) return;
  needs.picture = kPictures[pick % std::size(kPictures)];
  needs.turned = needs.transformed = (pick >> 3) & 1;
  const uint64_t cost = bf::DecodeCost(needs, needs.stored);
  Check(cost >= bf::PictureBytes(needs.stored, needs.picture.bitsPerPixel), "a decode costs less than its picture");
  Check(bf::WithinBudget(needs, needs.stored) == (cost <= bf::budget::kBytesPerDecode), "budget and cost disagree");
  if (needs.kind != bf::PictureKind::kJpeg) return;
  const bf::PictureSize fitted{int32_t(1 + (pick >> 4) % 4096), int32_t(1 + (pick >> 16) % 4096)};
  const int scale = bf::ChooseJpegScale(needs, fitted);
  Check(scale == 1 || scale == 2 || scale == 4 || scale == 8, "a scale libjpeg has not");
  Check(!bf::ScaledBy(needs.stored, scale).empty(), "a scale that leaves no pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bf::Bytes all(data, size);
  uint32_t pick = 2166136261u;  // FNV-1a over the input: where to cut, which variants
  for (size_t i = 0; i < size; ++i) pick = (pick ^ data[i]) * 16777619u;
  const size_t cut = size ? pick % (size + 1) : 0;
  const bf::Bytes start = all.first(cut);

  (void)bf::SniffPicture(all);

  const bf::JpegInfo jpeg = bf::ScanJpeg(all);
  Check(!bf::ScanJpeg(start).complete || jpeg.complete, "a whole JPEG start is cut by what follows");
  Check(!jpeg.complete || jpeg.components > 0, "a whole JPEG without components");
  bf::DecodeNeeds needs;
  needs.kind = bf::PictureKind::kJpeg;
  needs.stored = jpeg.size;
  needs.fixedBytes = jpeg.coefficientBytes + size;
  CheckBudget(needs, pick);

  const bf::GifInfo gif = bf::ScanGif(all);
  Check(!bf::ScanGif(start).complete || gif.complete, "a whole GIF start is cut by what follows");
  needs = {};
  needs.kind = bf::PictureKind::kGif;
  needs.stored = gif.screen;
  needs.gifBacking = gif.backingPixels;
  needs.twice = gif.otherBackground >= 0;
  CheckBudget(needs, pick >> 1);

  const bf::PngInfo png = bf::ScanPng(all);
  Check(!bf::ScanPng(start).complete || png.complete, "a whole PNG start is cut by what follows");
  Check(!png.complete || (!png.size.empty() && png.bitsPerPixel > 0), "a whole PNG without pixels");
  needs = {};
  needs.kind = bf::PictureKind::kPng;
  needs.stored = png.size;
  needs.fixedBytes = bf::PngDecoderBytes(png) + size;
  CheckBudget(needs, pick >> 3);

  const bf::WebpInfo webp = bf::ScanWebp(all);
  Check(!bf::ScanWebp(start).complete || webp.complete, "a whole WebP start is cut by what follows");
  Check(!webp.complete || (webp.frames > 0 && !webp.canvas.empty()), "a whole WebP without a frame");
  needs = {};
  needs.kind = bf::PictureKind::kWebp;
  needs.stored = webp.canvas;
  needs.fixedBytes = bf::WebpDecoderBytes(webp, size) + size;
  CheckBudget(needs, pick >> 4);

  const bf::Bytes head = all.first(std::min<size_t>(size, 64));
  const bf::BmpInfo bmp = bf::CheckBmp(head, size);
  Check(bmp.ok == bmp.error.empty(), "a bitmap verdict without its reason");
  Check(!bf::CheckBmp(head, cut).ok || bmp.ok, "a bitmap that fits a length does not fit a longer one");

  bf::MemorySource source(all);
  const bf::PictureSize tiffSize{int32_t(1 + pick % 8192), int32_t(1 + (pick >> 13) % 8192)};
  needs = {};
  needs.kind = bf::PictureKind::kTiff;
  needs.stored = tiffSize;
  needs.tiff = bf::ScanTiff(source, tiffSize);
  needs.fixedBytes = size;
  CheckBudget(needs, pick >> 2);
  return 0;
}

/*
 * Estimates the bytes a decode holds at once and picks a JPEG scale by that figure. DecodeCost
 * adds up padded picture sizes from PictureBytes, WithinBudget compares the sum with the limit,
 * and ChooseJpegScale tries reduced sizes against it.
 */
#include "formats/decode_budget.h"

#include <algorithm>

#include "formats/saturating.h"

namespace bf {

uint64_t PictureBytes(PictureSize s, int bitsPerPixel) {
  if (s.area() == 0) return 0;
  // A negative depth counts as 0. Five pixels at 24 bits are 120 bits, and (120 + 31) / 32 = 4
  // words make 16 bytes.
  const uint64_t rowBits = SaturatingProduct({uint64_t(s.w), uint64_t(std::max(bitsPerPixel, 0))});
  return SaturatingProduct({SaturatingSum(rowBits, 31) / 32 * 4, uint64_t(s.h)});
}

uint64_t DecodeCost(const DecodeNeeds& n, PictureSize decode) {
  const DecoderPicture& f = n.picture;
  const uint64_t picture = PictureBytes(decode, f.bitsPerPixel);
  uint64_t need = SaturatingSum(n.fixedBytes, picture);
  if (f.palette) need = SaturatingSum(need, picture);
  if (n.transformed) need = SaturatingSum(need, picture);
  if (f.bitsPerPixel < 32) need = SaturatingSum(need, PictureBytes(decode, 32));
  if (n.kind == PictureKind::kJpeg && decode != n.stored) {
    // Off a DCT scale the decoder decodes at the next larger one, rounded up, and
    // resamples.
    const int d = std::max(1, n.stored.w / std::max(1, decode.w));
    // Rounds up, in 64 bits so that the addition cannot overflow: 1000 stored and 300 wanted give
    // d = 3 and a side of 334.
    const auto up = [d](int32_t side) { return int32_t((int64_t(side) + d - 1) / d); };
    need = SaturatingSum(need, PictureBytes({up(n.stored.w), up(n.stored.h)}, f.bitsPerPixel));
  }
  if (n.kind == PictureKind::kGif)
    need = SaturatingSum(need, SaturatingSum(SaturatingProduct({n.gifBacking, 4}), n.twice ? picture : 0));
  if (n.kind == PictureKind::kTiff && (f.rgb32 || n.tiff.tiled)) need = SaturatingSum(need, n.tiff.stripBytes);
  return need;
}

bool WithinBudget(const DecodeNeeds& needs, PictureSize decode) {
  return DecodeCost(needs, decode) <= budget::kBytesPerDecode;
}

uint64_t PngDecoderBytes(const PngInfo& p) {
  return 2 * (PictureBytes({p.size.w, 1}, p.bitsPerPixel) + 1) + (uint64_t(64) << 10);
}

uint64_t WebpDecoderBytes(const WebpInfo& w, uint64_t fileBytes) {
  const uint64_t frame = w.largestFrame.area();
  return fileBytes + (w.animated ? frame * 4 : 0) + (w.lossless ? frame * 4 : w.alpha ? frame * 2 : 0) +
         uint64_t(w.largestFrame.w) * 128;
}

PictureSize ScaledBy(PictureSize stored, int d) { return d == 1 ? stored : PictureSize{stored.w / d, stored.h / d}; }

PictureSize Upright(const DecodeNeeds& needs, PictureSize s) { return needs.turned ? PictureSize{s.h, s.w} : s; }

int ChooseJpegScale(const DecodeNeeds& needs, PictureSize fitted) {
  int scale = 1;
  // The strongest reduction comes first. For 4000x3000 unturned and 900x600 fitted, 1/8 gives
  // 500x375, too small, and 1/4 gives 1000x750, which is taken.
  for (int d : {8, 4, 2}) {
    const PictureSize reduced = ScaledBy(needs.stored, d);
    const PictureSize up = Upright(needs, reduced);
    if (!reduced.empty() && up.w >= fitted.w && up.h >= fitted.h) {
      scale = d;
      break;
    }
  }
  // The budget overrules coverage here. The loop ends at 8 or before an empty picture, so the
  // scale returned can still be over the budget.
  while (scale < 8 && !WithinBudget(needs, ScaledBy(needs.stored, scale)) &&
         !ScaledBy(needs.stored, scale * 2).empty())
    scale *= 2;
  return scale;
}

}  // namespace bf

#include "formats/decode_budget.h"

#include <algorithm>

namespace bf {

namespace {

// Sizes from a hostile header may overflow; the largest value then stands for them.
uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }
uint64_t Plus(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

uint64_t PictureBytes(PictureSize s, int bitsPerPixel) {
  if (s.area() == 0) return 0;
  const uint64_t rowBits = Times(uint64_t(s.w), uint64_t(std::max(bitsPerPixel, 0)));
  return Times(Plus(rowBits, 31) / 32 * 4, uint64_t(s.h));
}

uint64_t DecodeCost(const DecodeNeeds& n, PictureSize decode) {
  const DecoderPicture& f = n.picture;
  const uint64_t picture = PictureBytes(decode, f.bitsPerPixel);
  uint64_t need = Plus(n.fixedBytes, picture);
  if (f.palette) need = Plus(need, picture);
  if (n.transformed) need = Plus(need, picture);
  if (f.bitsPerPixel < 32) need = Plus(need, PictureBytes(decode, 32));
  if (n.kind == PictureKind::kJpeg && decode != n.stored) {
    // Off a DCT scale the decoder decodes at the next larger one, rounded up, and
    // resamples.
    const int d = std::max(1, n.stored.w / std::max(1, decode.w));
    const auto up = [d](int32_t side) { return int32_t((int64_t(side) + d - 1) / d); };
    need = Plus(need, PictureBytes({up(n.stored.w), up(n.stored.h)}, f.bitsPerPixel));
  }
  if (n.kind == PictureKind::kGif) need = Plus(need, Plus(Times(n.gifBacking, 4), n.twice ? picture : 0));
  if (n.kind == PictureKind::kTiff && (f.rgb32 || n.tiff.tiled)) need = Plus(need, n.tiff.stripBytes);
  return need;
}

bool WithinBudget(const DecodeNeeds& needs, PictureSize decode) {
  return DecodeCost(needs, decode) <= budget::kBytesPerDecode;
}

PictureSize ScaledBy(PictureSize stored, int d) { return d == 1 ? stored : PictureSize{stored.w / d, stored.h / d}; }

PictureSize Upright(const DecodeNeeds& needs, PictureSize s) { return needs.turned ? PictureSize{s.h, s.w} : s; }

int ChooseJpegScale(const DecodeNeeds& needs, PictureSize fitted) {
  int scale = 1;
  for (int d : {8, 4, 2}) {
    const PictureSize reduced = ScaledBy(needs.stored, d);
    const PictureSize up = Upright(needs, reduced);
    if (!reduced.empty() && up.w >= fitted.w && up.h >= fitted.h) {
      scale = d;
      break;
    }
  }
  while (scale < 8 && !WithinBudget(needs, ScaledBy(needs.stored, scale)) &&
         !ScaledBy(needs.stored, scale * 2).empty())
    scale *= 2;
  return scale;
}

}  // namespace bf

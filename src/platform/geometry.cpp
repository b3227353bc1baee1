#include "platform/geometry.h"

namespace bf {

void FitInBox(int32_t& boxW, int32_t& boxH, int32_t& imgW, int32_t& imgH, int32_t& outW,
              int32_t& outH) {
  if (boxW <= 0) boxW = 1;
  if (boxH <= 0) boxH = 1;
  if (imgH <= 0) imgH = 1;
  if (imgW <= 0) imgW = 1;
  if (boxW >= imgW && boxH >= imgH) {
    outW = imgW;
    outH = imgH;
    return;
  }
  double rW = double(imgW) / boxW, rH = double(imgH) / boxH;
  // The short side never rounds to nothing: a picture hundreds of times longer than
  // wide keeps a line of one pixel.
  if (rW > rH) {
    outW = boxW;
    outH = std::max(1, RoundHalfEven(outW * (double(imgH) / imgW)));
  } else {
    outH = boxH;
    outW = std::max(1, RoundHalfEven(outH * (double(imgW) / imgH)));
  }
}

void FillScreen(int32_t imgW, int32_t imgH, int32_t sw, int32_t sh, int32_t& outW,
                int32_t& outH) {
  if (imgW <= 0) imgW = 1;
  if (imgH <= 0) imgH = 1;
  if (sw <= 0) sw = 1;
  if (sh <= 0) sh = 1;
  if (double(imgW) / imgH < double(sw) / sh) {
    outH = sh;
    outW = std::max(1, RoundHalfEven(double(imgW) * sh / imgH));
  } else {
    outW = sw;
    outH = std::max(1, RoundHalfEven(double(imgH) * sw / imgW));
  }
}

}  // namespace bf

#include "platform/geometry.h"

namespace bf {

namespace {

Size AtLeastOne(Size s) { return {std::max(1, s.w), std::max(1, s.h)}; }

}  // namespace

Size FitInBox(Size box, Size image) {
  box = AtLeastOne(box);
  image = AtLeastOne(image);
  if (box.w >= image.w && box.h >= image.h) return image;
  const double rW = double(image.w) / box.w, rH = double(image.h) / box.h;
  // The short side never rounds to nothing: a picture hundreds of times longer than
  // wide keeps a line of one pixel.
  if (rW > rH) return {box.w, std::max(1, RoundHalfEven(box.w * (double(image.h) / image.w)))};
  return {std::max(1, RoundHalfEven(box.h * (double(image.w) / image.h))), box.h};
}

Size FillScreen(Size screen, Size image) {
  screen = AtLeastOne(screen);
  image = AtLeastOne(image);
  if (double(image.w) / image.h < double(screen.w) / screen.h)
    return {std::max(1, RoundHalfEven(double(image.w) * screen.h / image.h)), screen.h};
  return {screen.w, std::max(1, RoundHalfEven(double(image.h) * screen.w / image.w))};
}

}  // namespace bf

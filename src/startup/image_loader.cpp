#include "startup/image_loader.h"

#include <cmath>
#include <optional>

#include "effects/effect_table.h"

namespace bf {

ImageLoader::ImageLoader(ImageInstance& image, EventPump& pump, Messages& messages,
                         const Settings& settings, RunState& run, const ScreenInfo& screen)
    : image_(image), pump_(pump), messages_(messages), settings_(settings), run_(run),
      screen_(screen) {
  image_.onChange = [this] {
    pump_.Yield();
    if (run_.ExitRequested) image_.SetAutoRepaint(false);
  };
}

void ImageLoader::Fail(const std::string& path) {
  if (run_.ExitRequested) return;
  messages_.Show("Can not display " + path);
  run_.ExitRequested = true;
}

void ImageLoader::LoadImageForEffect(const std::string& path, int16_t effect) {
  const int32_t sw = screen_.widthPx, sh = screen_.heightPx;
  const double factor = LoadFactor(effect);
  const bool scales = LoadScales(effect);
  const int32_t boxW = RoundHalfEven(factor * sw), boxH = RoundHalfEven(factor * sh);

  Size frameBox;  // the largest frame's box, for the frame effects
  if (scales) {
    image_.SetDecodeHint({boxW, boxH});
  } else {
    // The frames are scaled from the image as loaded: decoded for the largest of
    // them, a pixel to spare for their rounding in twips.
    const double frames = DecodeBoxFactor(effect);
    if (frames > 0)
      frameBox = {int32_t(std::ceil(frames * sw)) + 1, int32_t(std::ceil(frames * sh)) + 1};
    image_.SetDecodeHint(frameBox);
  }
  if (!image_.Load(path)) return Fail(path);
  Size px = image_.PixelSize();
  image_.SetDisplaySize({RoundHalfEven(px.w * screen_.twipsPerPixelX),
                         RoundHalfEven(px.h * screen_.twipsPerPixelY)});
  if (run_.DisplayBitsPerPixel > 8 && !image_.SetBitsPerPixel(run_.DisplayBitsPerPixel))
    return Fail(path);
  if (!scales) {
    // No frame is larger than the picture fitted into the box it was decoded for: the
    // file's bytes need not wait through the erase half for a full decode.
    if (frameBox.w > 0) image_.DropFileBytes(FitInBox(frameBox, px));
    return;
  }

  std::optional<Size> size;
  if (factor < 1.0) {
    if (px.w > factor * sw || px.h > factor * sh) size = FitInBox({boxW, boxH}, px);
  } else if (px.w > sw || px.h > sh) {
    size = FitInBox({sw, sh}, px);
  } else if (settings_.EnlargeImage == 1) {
    size = FillScreen({sw, sh}, px);
  }
  if (!size) return;
  image_.SetAutoRepaint(false);
  const bool ok = image_.Resize(size->w, size->h);
  image_.SetAutoRepaint(true);
  if (!ok) Fail(path);
}

}  // namespace bf

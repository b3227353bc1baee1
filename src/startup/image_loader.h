// Image loading and fitting: one picture of the catalogue into the loaded image, scaled to
// what its effect needs - at most the screen (or, when the user asked, enlarged to fill
// it), half or a quarter of it for the moving pictures, untouched for the effects that
// scale for themselves.
//
// The loader owns no picture: the loaded image belongs to the saver window, which hands it
// to the effects too. The loader takes over the loaded image's change notification, so that
// input is handled while a large file decodes. A failure is reported once and ends the run;
// an exit already under way keeps it quiet. It calls nothing above the platform.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imaging.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "lock/run_state.h"

namespace bf {

class ImageLoader {
 public:
  // image: the loaded image. run: ExitRequested (read and set) and DisplayBitsPerPixel.
  ImageLoader(ImageInstance& image, EventPump& pump, Messages& messages, const Settings& settings,
              RunState& run, const ScreenInfo& screen);
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // path: ImgDir followed by the file name.
  void LoadImageForEffect(const std::string& path, int16_t effect);

 private:
  void Fail(const std::string& path);

  ImageInstance& image_;
  EventPump& pump_;
  Messages& messages_;
  const Settings& settings_;
  RunState& run_;
  const ScreenInfo& screen_;
};

}  // namespace bf

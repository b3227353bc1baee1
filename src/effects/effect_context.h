// What the effects are given by the saver window: its surfaces, the run flags and
// counts they read, the imaging instances, the timers of the continuous effects and
// the services they call. The window fills it; effects never reach further up.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/imaging.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "settings/random.h"
#include "settings/settings.h"

namespace bf {

struct EffectContext {
  Scene& scene;
  Clock& clock;
  EventPump& pump;
  Messages& messages;
  RandomGenerator& rng;
  std::function<double()> uniform;  // the platform's uniform random number in [0, 1)
  Settings& settings;               // DelayFactor, EnabledEffectCount
  bool& ExitRequested;
  const int16_t& ImageCount;
  const int16_t& GrowthPercent;
  const int16_t& DepthDivisor;
  ImageInstance& loadedImage;  // the picture as the loader left it
  // Where the flying strip's frames are scaled; the zooms' picture, kept until their
  // zoom-out has drawn from it.
  ImageInstance& frameScaler;
  // The continuous effects' timers, at the intervals their table rows give them.
  Timer& floatTick;
  Timer& flyingTick;
  Timer& cornerZoomIn;
  Timer& cornerZoomOut;
  Timer& zoomIn;
  Timer& zoomOut;
};

}  // namespace bf

#include "effects/continuous_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement of a fitted picture.
ZoomEffect::ZoomEffect(Effects& fx) : fx_(fx) {}
bool ZoomEffect::PrepareZoomFrames(int16_t) {
  fx_.ZoomFramesReady = 0;
  return fx_.flying().PrepareFlyingFrames();
}
void ZoomEffect::StartZoom() { fx_.ShowWhole(); }
void ZoomEffect::FinishZoom() { fx_.ClearWhole(); }
void ZoomEffect::StartCornerZoom() { fx_.ShowWhole(); }
void ZoomEffect::FinishCornerZoom() { fx_.ClearWhole(); }
void ZoomEffect::ZoomInTick() {}
void ZoomEffect::ZoomOutTick() {}
void ZoomEffect::CornerZoomInTick() {}
void ZoomEffect::CornerZoomOutTick() {}

}  // namespace bf

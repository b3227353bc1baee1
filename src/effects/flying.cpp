#include "effects/continuous_effects.h"

#include "platform/geometry.h"

namespace bf {

// Stand-in until the family is built: the plain replacement of a fitted picture.
FlyingEffect::FlyingEffect(Effects& fx) : fx_(fx) {}
bool FlyingEffect::PrepareFlyingFrames() {
  Size p = fx_.c.LImage.PixelSize();
  int32_t bw = fx_.c.scene.screen.widthPx, bh = fx_.c.scene.screen.heightPx, w, h;
  FitInBox(bw, bh, p.w, p.h, w, h);
  if (w != p.w || h != p.h) fx_.c.LImage.Resize(w, h);
  fx_.c.LImage.HandOver(fx_.c.scene.picture1);
  return true;
}
void FlyingEffect::StartFlying() { fx_.ShowWhole(); }
void FlyingEffect::FlyingTick() {}
void FlyingEffect::StopFlying() { fx_.ClearWhole(); }

}  // namespace bf

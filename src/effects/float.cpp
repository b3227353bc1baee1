#include "effects/continuous_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
FloatEffect::FloatEffect(Effects& fx) : fx_(fx) {}
void FloatEffect::StartFloat() { fx_.ShowWhole(); }
void FloatEffect::FloatTick() {}
void FloatEffect::StopFloat() { fx_.ClearWhole(); }
int16_t FloatEffect::ImagesCollide(int32_t, int32_t, int32_t, int32_t) const { return 0; }

}  // namespace bf

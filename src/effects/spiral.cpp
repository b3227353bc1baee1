#include "effects/step_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
void SpiralIn(Effects& fx, const Surface&, int16_t, int16_t) { fx.ShowWhole(); }
void SpiralOut(Effects& fx, const Surface&, int16_t, int16_t) { fx.ClearWhole(); }

}  // namespace bf

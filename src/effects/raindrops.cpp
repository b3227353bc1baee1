#include "effects/step_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
void Raindrops(Effects& fx, int16_t, int16_t mode) { mode == 1 ? fx.ShowWhole() : fx.ClearWhole(); }

}  // namespace bf

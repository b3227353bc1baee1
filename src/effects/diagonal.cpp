#include "effects/step_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
void DiagonalSweep(Effects& fx, const Surface&, bool reveal, int16_t) {
  reveal ? fx.ShowWhole() : fx.ClearWhole();
}

}  // namespace bf

#include "effects/step_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
void SlideIn(Effects& fx, const Surface&, int16_t, int16_t) { fx.ShowWhole(); }
void WipeColumns(Effects& fx, const Surface&, int16_t, int16_t) { fx.ClearWhole(); }

}  // namespace bf

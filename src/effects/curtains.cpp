#include "effects/step_effects.h"

namespace bf {

// Stand-in until the family is built: the plain replacement.
void CurtainColumnsIn(Effects& fx, const Surface&, int16_t, int16_t) { fx.ShowWhole(); }
void CurtainColumnsOut(Effects& fx, const Surface&, int16_t, int16_t) { fx.ClearWhole(); }
void CurtainRowsIn(Effects& fx, const Surface&, int16_t, int16_t) { fx.ShowWhole(); }
void CurtainRowsOut(Effects& fx, const Surface&, int16_t, int16_t) { fx.ClearWhole(); }

}  // namespace bf

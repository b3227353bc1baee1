// How fast the step effects run in wall time. An effect's speed is set by its
// pauses (EffectDelay units) and its number of copies; these two constants turn
// both into time, and the effect is slept to that pace at its yields.
#pragma once
#include <cstdint>

namespace bf::pacing {

// Wall time of one EffectDelay unit (n x DelayFactor^2 x 5 units per call).
inline constexpr double kMicrosPerDelayUnit = 0.25;
// Wall time charged for one rectangle copy.
inline constexpr double kMicrosPerCopy = 20.0;
// Pacing debt below this is carried to the next pause instead of slept now.
inline constexpr int64_t kMinSleepMicros = 1000;
// A run that falls further behind than this forgets the backlog instead of
// rushing to catch up.
inline constexpr int64_t kMaxBacklogMicros = 50000;

}  // namespace bf::pacing

// How fast the step effects run in wall time. A routine sets its speed by its
// pauses (EffectDelay units) and by the copies it makes; the constants here turn
// both into time, and the effect is slept to that pace at its yields. The real
// host presents at the display's pace, so many copies between presents are fine.
//
// A half is charged
//   per pause: kMicrosPerDelayUnit x (units - kFreeDelayUnits), never below 0
//   per copy:  kMicrosPerCopy + kMicrosPerMegapixel x (pixels drawn) / 10^6
//
// Why three terms rather than units x a + copies x b (figures for a full-screen
// 1920 x 1080 picture at DelayFactor 5, where every half lands in 0.5 to 4 s):
// - Curtains and the slides pace with few steps and long pauses (37500 and 25000
//   units); the unit cost gives them 0.6 to 1.8 s. Their ratio (the wipe has 385
//   pauses of 25000 units, the row curtain 79 of 37500) leaves room only for
//   about 0.17 to 0.41 us per unit; Raindrops (770 pauses of 12500 units and
//   some 164000 row copies, 3.6 s, the longest half) bounds both the unit and
//   the copy cost from above.
// - Blocks(5, 1) makes about 168000 one-block steps with pauses of only 125
//   units: charged in full at that rate, they and the copies would take 5.6 s.
//   The first kFreeDelayUnits of every pause are free (a pause that short is
//   lost in the copy and yield around it), which leaves Blocks at about 3.4 s.
// - Blinds makes about 1200 steps with pauses of 1250 units, far too short on
//   the pause; but its copies are large (whole-width strips that add up to some
//   23 pictures' worth of pixels), as are the slide-in's 81 whole-picture copies.
//   The charge per pixel carries them to 0.6 to 1 s.
// - The spiral and the diagonal sweeps hardly pause; the charge per copy gives
//   them their 0.6 to 0.8 s.
// Every term grows or stays with the pause, so a higher DelayFactor is never
// faster; at DelayFactor 1 the long-pause halves (curtains, wipe) are 25 times
// faster than at 5, as the pause formula asks.
#pragma once
#include <cstdint>

namespace bf::pacing {

// Wall time of one EffectDelay unit (n x DelayFactor^2 x 5 units per call)
// beyond the free allowance.
inline constexpr double kMicrosPerDelayUnit = 0.19;
// Units of every pause that cost nothing.
inline constexpr double kFreeDelayUnits = 75;
// Wall time charged for one rectangle copy, whatever its size ...
inline constexpr double kMicrosPerCopy = 10.0;
// ... plus this for every million pixels it actually draws (after clipping).
inline constexpr double kMicrosPerMegapixel = 6000.0;
// Pacing debt below this is carried from a pause to the next yield instead of
// being slept at once.
inline constexpr int64_t kMinSleepMicros = 1000;
// A step whose copies alone are charged more than this is slept part-way, so a
// long step (a late diamond ring, a full-width blind) shows as it is drawn rather
// than all at once a few frames later.
inline constexpr int64_t kMaxCopyDebtMicros = 8000;
// A run that falls further behind than this forgets the backlog instead of
// rushing to catch up.
inline constexpr int64_t kMaxBacklogMicros = 50000;

// The time charged for one pause of `units` EffectDelay units.
constexpr double PauseMicros(double units) {
  return units > kFreeDelayUnits ? (units - kFreeDelayUnits) * kMicrosPerDelayUnit : 0.0;
}
// The time charged for one copy that draws `pixels` pixels.
constexpr double CopyMicros(int64_t pixels) {
  return kMicrosPerCopy + double(pixels) * (kMicrosPerMegapixel / 1e6);
}

}  // namespace bf::pacing

// How fast the step effects run in wall time. A routine sets its speed by its
// pauses (EffectDelay units) and by the copies it makes; the constants here turn
// both into time, and the effect is slept to that pace at its yields. The real
// host presents at the display's pace, so many copies between presents are fine.
//
// A half is charged
//   per pause: kMicrosPerDelayUnit x (units - kFreeDelayUnits), never below 0
//   per copy:  kMicrosPerCopy + kMicrosPerMegapixel x (area drawn) / 10^6
//
// Why three terms rather than units x a + copies x b: the families pace in very
// different ways, and each term is set by the families it has to carry, so that
// at the default DelayFactor every half of a full-screen picture on a large
// screen lasts between half a second and a few seconds (a smaller screen runs
// the same halves faster). The bands each screen size and DelayFactor hold are
// step_pacing_test's; step_effects_bench prints the figures.
// - Curtains and the slides pace with few steps and long pauses: the unit cost
//   carries them. Their ratio (the wipe makes several times as many pauses as
//   the row curtain, each somewhat shorter) leaves only a narrow range for it;
//   Raindrops, the longest half, with many pauses and a great many row copies,
//   bounds both the unit and the copy cost from above.
// - Blocks(5, 1) makes a great many one-block steps with very short pauses:
//   charged in full at that rate, they and the copies would run far too long.
//   The first kFreeDelayUnits of every pause are free (a pause that short is lost
//   in the copy and yield around it).
// - Blinds makes many steps with pauses far too short to carry it; but its copies
//   are large (whole-width strips that add up to many pictures' worth of
//   pixels), as are the slide-in's whole-picture copies. The charge per pixel
//   carries them.
// - The spiral and the diagonal sweeps hardly pause; the charge per copy carries
//   them.
// Every term grows or stays with the pause, so a higher DelayFactor is never
// faster; at DelayFactor 1 the pauses of the long-pause halves (curtains, wipe)
// are 25 times shorter than at 5, as the pause formula (DelayFactor squared) asks.
//
// Only what shows is charged. A step (the copies up to a pause or a yield, with the
// pause that follows them) that changes a pixel is charged as above, with every
// copy in it. A step that draws no pixel at
// all (a ring of cells wholly outside the picture, a blind beyond its far edge)
// costs nothing. A step that draws but changes nothing (a block landing where the
// picture already is) is held back: it becomes due when the next change is drawn,
// so it keeps its place in the rhythm, and what is still held when the half ends
// is dropped, so a half ends with its last visible change.
// Held time is paid at most half a display frame before each change, and what the
// half leaves unpaid is dropped with the rest: a run of steps that show nothing (late
// raindrops falling where the picture already is) slows the changes after it a
// little instead of stopping the screen for a tenth of a second.
//
// Sizes: the routines lay out their cells, strips and steps in grid units. A unit is
// a logical pixel of the desktop (so a screen at scale 2 runs its effects like one
// of half its size), and on screens whose longer side passes kGridLongSide logical
// pixels proportionally more, as a desktop scales a program written for smaller
// screens: a 4K screen runs the effects on the grid of a 1920 x 1080 one, each cell
// twice as wide, and paces them alike. The charge per pixel counts grid units, so
// a copy costs what it would on that grid. Only the outlines are coarser: every
// copy still takes the picture's own pixels.
#pragma once
#include <algorithm>
#include <cstdint>

namespace bf::pacing {

// Wall time of one EffectDelay unit (n x DelayFactor^2 x 5 units per call)
// beyond the free allowance.
inline constexpr double kMicrosPerDelayUnit = 0.19;
// Units of every pause that cost nothing.
inline constexpr double kFreeDelayUnits = 75;
// Wall time charged for one rectangle copy, whatever its size ...
inline constexpr double kMicrosPerCopy = 10.25;
// ... plus this for every million grid units of area it actually draws (after
// clipping).
inline constexpr double kMicrosPerMegapixel = 6000.0;
// Pacing debt below this is carried from a pause to the next yield instead of
// being slept at once.
inline constexpr int64_t kMinSleepMicros = 1000;
// A step whose copies alone are charged more than this is slept part-way, so a
// long step (a late diamond ring, a full-width blind) shows as it is drawn rather
// than all at once a few frames later.
inline constexpr int64_t kMaxCopyDebtMicros = 8000;
// Held time paid before one change at most (half a display frame at 60 Hz); the
// rest waits for the changes after it.
inline constexpr double kMaxHeldPerChangeMicros = 8333;
// A run that falls further behind than this forgets the backlog instead of
// rushing to catch up.
inline constexpr int64_t kMaxBacklogMicros = 50000;

// The time charged for one pause of `units` EffectDelay units.
constexpr double PauseMicros(double units) {
  return units > kFreeDelayUnits ? (units - kFreeDelayUnits) * kMicrosPerDelayUnit : 0.0;
}
// The time charged for one copy that draws `units` grid units of area.
constexpr double CopyMicros(double units) {
  return kMicrosPerCopy + units * (kMicrosPerMegapixel / 1e6);
}

// The longest screen side, in logical pixels, that the routines' grid spans unit
// for pixel.
inline constexpr double kGridLongSide = 1920;

// Device pixels per grid unit on a screen of w x h device pixels at a desktop scale
// of pixelRatio: never below one pixel.
constexpr double GridUnit(int32_t w, int32_t h, double pixelRatio) {
  return std::max({1.0, pixelRatio, double(std::max(w, h)) / kGridLongSide});
}

}  // namespace bf::pacing

#include "effects/effect_table.h"

#include <algorithm>

#include "effects/continuous_effects.h"
#include "effects/effects.h"
#include "effects/step_effects.h"
#include "platform/geometry.h"

namespace bf {

int16_t Pause::For(int16_t delayFactor) const {
  return int16_t(units + RoundHalfEven(perDelayFactor * delayFactor));
}

namespace {

// The halves' routines in the one form the dispatch calls.
int16_t PauseOf(const Effects& fx, const EffectHalf& h) { return h.pause.For(fx.DelayFactor()); }

void RunWhole(Effects& fx, const Surface&, bool reveal, const EffectHalf&) {
  reveal ? fx.ShowWhole() : fx.ClearWhole();
}
void RunCurtains(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  Curtains(fx, src, h.axis, reveal, h.arg1, PauseOf(fx, h));
}
void RunBlocks(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  RandomBlocks(fx, src, reveal, h.arg1, PauseOf(fx, h));
}
void RunBlinds(Effects& fx, const Surface& src, bool, const EffectHalf& h) {
  Blinds(fx, src, h.axis, h.arg1, PauseOf(fx, h));
}
void RunSlideIn(Effects& fx, const Surface& src, bool, const EffectHalf& h) {
  SlideIn(fx, src, h.arg1, PauseOf(fx, h));
}
void RunWipe(Effects& fx, const Surface& src, bool, const EffectHalf& h) {
  WipeColumns(fx, src, h.arg1, PauseOf(fx, h));
}
void RunDiamond(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  DiamondRings(fx, src, reveal, h.arg1, h.arg2, PauseOf(fx, h));
}
void RunComb(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  Comb(fx, src, h.axis, reveal, h.arg1, h.arg2, PauseOf(fx, h));
}
void RunSpiral(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  (reveal ? SpiralIn : SpiralOut)(fx, src, h.arg1, PauseOf(fx, h));
}
void RunDiagonal(Effects& fx, const Surface& src, bool reveal, const EffectHalf& h) {
  DiagonalSweep(fx, src, reveal, h.corners);
}
// CircleOut and Raindrops choose their source by mode: 1 reveals, 2 erases.
void RunCircle(Effects& fx, const Surface&, bool reveal, const EffectHalf& h) {
  CircleOut(fx, PauseOf(fx, h), reveal ? 1 : 2);
}
void RunRaindrops(Effects& fx, const Surface&, bool reveal, const EffectHalf& h) {
  Raindrops(fx, PauseOf(fx, h), reveal ? 1 : 2);
}
void RunFloat(Effects& fx, const Surface&, bool reveal, const EffectHalf&) {
  reveal ? fx.floating().StartFloat() : fx.floating().StopFloat();
}
void RunFlying(Effects& fx, const Surface&, bool reveal, const EffectHalf&) {
  reveal ? fx.flying().StartFlying() : fx.flying().StopFlying();
}
void RunZoom(Effects& fx, const Surface&, bool reveal, const EffectHalf&) {
  reveal ? fx.zoom().StartZoom() : fx.zoom().FinishZoom();
}
void RunCornerZoom(Effects& fx, const Surface&, bool reveal, const EffectHalf&) {
  reveal ? fx.zoom().StartCornerZoom() : fx.zoom().FinishCornerZoom();
}

constexpr Pause Units(int16_t d) { return {d, 0}; }
constexpr Pause PerDelayFactor(double k) { return {0, k}; }

// The halves as the rows write them.
namespace half {

constexpr EffectHalf Make(EffectHalf::Run run, const char* name) {
  EffectHalf h;
  h.run = run;
  h.routine = name;
  return h;
}
constexpr EffectHalf Paced(EffectHalf::Run run, const char* name, int16_t arg1, int16_t arg2,
                           Pause d) {
  EffectHalf h = Make(run, name);
  h.arg1 = arg1;
  h.arg2 = arg2;
  h.pause = d;
  return h;
}
constexpr EffectHalf Along(Axis axis, EffectHalf h) {
  h.axis = axis;
  return h;
}
constexpr EffectHalf Shared(EffectHalf h, Trails trails, int16_t floaters = 0) {
  h.trails = trails;
  h.floaters = floaters;
  return h;
}

constexpr EffectHalf Whole(const char* name) { return Make(RunWhole, name); }
constexpr EffectHalf Curtains(const char* name, Axis axis, int16_t s, Pause d) {
  return Along(axis, Paced(RunCurtains, name, s, 0, d));
}
constexpr EffectHalf Blocks(int16_t b, Pause d) {
  return Paced(RunBlocks, "RandomBlocks", b, 0, d);
}
constexpr EffectHalf Blinds(Axis axis, int16_t n, Pause d) {
  const char* name = axis == Axis::Rows ? "BlindsRows" : "BlindsColumns";
  return Along(axis, Paced(RunBlinds, name, n, 0, d));
}
constexpr EffectHalf SlideIn(int16_t n, Pause d) { return Paced(RunSlideIn, "SlideIn", n, 0, d); }
constexpr EffectHalf Wipe(int16_t s, Pause d) { return Paced(RunWipe, "WipeColumns", s, 0, d); }
constexpr EffectHalf Diamond(int16_t cw, int16_t ch, Pause d) {
  return Paced(RunDiamond, "DiamondRings", cw, ch, d);
}
constexpr EffectHalf Comb(Axis axis, int16_t cw, int16_t ch, Pause d) {
  const char* name = axis == Axis::Rows ? "CombRows" : "CombColumns";
  return Along(axis, Paced(RunComb, name, cw, ch, d));
}
constexpr EffectHalf Spiral(const char* name, int16_t cell, Pause d) {
  return Paced(RunSpiral, name, cell, 0, d);
}
constexpr EffectHalf Diagonal(Corners from) {
  EffectHalf h = Make(RunDiagonal, "DiagonalSweep");
  h.corners = from;
  return h;
}
constexpr EffectHalf Circle(Pause d) { return Paced(RunCircle, "CircleOut", 0, 0, d); }
constexpr EffectHalf Drops(Pause d) { return Paced(RunRaindrops, "Raindrops", 0, 0, d); }
constexpr EffectHalf Float(const char* name, Trails trails, int16_t floaters) {
  return Shared(Make(RunFloat, name), trails, floaters);
}
constexpr EffectHalf Flying(const char* name, Trails trails) {
  return Shared(Make(RunFlying, name), trails);
}
constexpr EffectHalf Zoom(const char* name, Trails trails) {
  return Shared(Make(RunZoom, name), trails);
}
constexpr EffectHalf CornerZoom(const char* name, Trails trails) {
  return Shared(Make(RunCornerZoom, name), trails);
}

}  // namespace half

constexpr Load kScreen{1.0, true}, kHalfScreen{0.5, true}, kQuarterScreen{0.25, true};
// The flying and zoom frames are each scaled from the image as loaded; the largest
// flying frame fits a quarter of the screen (stage 20), the largest zoom frame the
// screen and the corner zooms' 0.6 of it.
constexpr Load kFlyingFrames{1.0, false, 0.25}, kZoomFrames{1.0, false, 1.0},
    kCornerZoomFrames{1.0, false, 0.6};

// The sequencer's rules: refused with one picture, may be a random erase, ended by.
constexpr Sequencing kFree{false, true, 0};
constexpr Sequencing kFloat{true, false, 16};
constexpr Sequencing kFloatFill{false, true, 16};
constexpr Sequencing kFlying{true, false, 14};
constexpr Sequencing kZoom{false, false, 21};
constexpr Sequencing kCornerZoom{false, false, 22};

// Float moves its copies every 20 ms, whatever the transition speed; the frame-strip
// effects step every 20 x DelayFactor ms.
constexpr Ticking kFloatTicks{20, 0, true}, kFrameTicks{0, 20, false};

using F = Family;
using T = Trails;
using A = Axis;

constexpr EffectRow kRows[kEffectRows] = {
    // number, caption, family,
    //   reveal, erase,
    //   load, sequencing, variants[, ticking]
    {1, "None", F::Whole,
     half::Whole("ShowWhole"), half::Whole("ClearWhole"),
     kScreen, kFree, {1}},
    {2, "Curtains", F::Steps,
     half::Curtains("CurtainColumnsIn", A::Columns, 7, Units(300)),
     half::Curtains("CurtainColumnsOut", A::Columns, 7, Units(300)),
     kScreen, kFree, {2, 8}},
    {3, "Blocks", F::Steps,
     half::Blocks(10, Units(3)), half::Blocks(10, Units(3)),
     kScreen, kFree, {3, 7}},
    {4, "Blinds", F::Steps,
     half::Blinds(A::Columns, 25, Units(10)), half::Blinds(A::Columns, 25, Units(10)),
     kScreen, kFree, {4}},
    {5, "Blinds", F::Steps,
     half::Blinds(A::Rows, 25, Units(10)), half::Blinds(A::Rows, 25, Units(10)),
     kScreen, kFree, {5, 4}},
    {6, "Slides", F::Steps,
     half::SlideIn(80, Units(200)), half::Wipe(5, Units(200)),
     kScreen, kFree, {6}},
    {7, "Blocks", F::Steps,
     half::Blocks(5, Units(1)), half::Blocks(5, Units(1)),
     kScreen, kFree, {7}},
    {8, "Curtains", F::Steps,
     half::Curtains("CurtainRowsIn", A::Rows, 7, Units(300)),
     half::Curtains("CurtainRowsOut", A::Rows, 7, Units(300)),
     kScreen, kFree, {8}},
    {9, "Float", F::Float,
     half::Float("StartFloat", T::Keep, 1), half::Float("StopFloat", T::Keep, 0),
     kHalfScreen, kFloat, {9}, kFloatTicks},
    {10, "Diamond", F::Steps,
     half::Diamond(6, 6, PerDelayFactor(10)), half::Diamond(6, 6, PerDelayFactor(10)),
     kScreen, kFree, {10}},
    {11, "Strips", F::Steps,
     half::Comb(A::Rows, 4, 8, PerDelayFactor(15)), half::Comb(A::Rows, 4, 8, PerDelayFactor(15)),
     kScreen, kFree, {11, 12}},
    {12, "Strips", F::Steps,
     half::Comb(A::Columns, 8, 4, PerDelayFactor(15)),
     half::Comb(A::Columns, 8, 4, PerDelayFactor(15)),
     kScreen, kFree, {12}},
    {13, "Flying Images", F::Flying,
     half::Flying("StartFlying", T::Keep), half::Flying("StopFlying", T::Keep),
     kFlyingFrames, kFlying, {13}, kFrameTicks},
    {14, "Flying Images 2", F::Flying,
     half::Flying("StartFlying", T::Leave), half::Flying("StopFlying", T::Clear),
     kFlyingFrames, kFlying, {14}, kFrameTicks},
    {15, "Multiple Float", F::Float,
     half::Float("StartFloat", T::Keep, 3), half::Float("StopFloat", T::Keep, 0),
     kQuarterScreen, kFloat, {15}, kFloatTicks},
    {16, "Float Fill", F::Float,
     half::Float("StartFloat", T::Leave, 3), half::Float("StopFloat", T::Clear, 1),
     kQuarterScreen, kFloatFill, {16}, kFloatTicks},
    // The spiral's pause is DelayFactor / 2, rounded.
    {17, "Spiral", F::Steps,
     half::Spiral("SpiralIn", 8, PerDelayFactor(0.5)),
     half::Spiral("SpiralOut", 8, PerDelayFactor(0.5)),
     kScreen, kFree, {17}},
    {18, "Diagonal", F::Steps,
     half::Diagonal(Corners::TopLeft), half::Diagonal(Corners::TopLeft),
     kScreen, kFree, {18, 19, 20}},
    {19, "Diagonal", F::Steps,
     half::Diagonal(Corners::BottomRight), half::Diagonal(Corners::BottomRight),
     kScreen, kFree, {19}},
    {20, "Diagonal", F::Steps,
     half::Diagonal(Corners::Both), half::Diagonal(Corners::Both),
     kScreen, kFree, {20}},
    {21, "Zoom", F::Zoom,
     half::Zoom("StartZoom", T::Keep), half::Zoom("FinishZoom", T::Clear),
     kZoomFrames, kZoom, {21}, kFrameTicks},
    {22, "Corner Zoom 1", F::CornerZoom,
     half::CornerZoom("StartCornerZoom", T::Clear), half::CornerZoom("FinishCornerZoom", T::Clear),
     kCornerZoomFrames, kCornerZoom, {22}, kFrameTicks},
    {23, "Corner Zoom 2", F::CornerZoom,
     half::CornerZoom("StartCornerZoom", T::Leave), half::CornerZoom("FinishCornerZoom", T::Clear),
     kCornerZoomFrames, kCornerZoom, {23}, kFrameTicks},
    {24, "Circle - Out", F::Steps,
     half::Circle(PerDelayFactor(20)), half::Circle(PerDelayFactor(20)),
     kScreen, kFree, {24}},
    {25, "Raindrops", F::Steps,
     half::Drops(PerDelayFactor(20)), half::Drops(PerDelayFactor(20)),
     kScreen, kFree, {25}},
};

constexpr EffectRow kNoEffect{};

constexpr bool NumberedInOrder() {
  for (int16_t i = 0; i < kEffectRows; ++i)
    if (kRows[i].number != i + 1) return false;
  return true;
}
static_assert(NumberedInOrder(), "row n of the effect table must be effect n");

// A timer has one interval: the rows of a family that runs on timers tick alike, and
// every one of them ticks; the others have no timer.
constexpr bool OnTimers(Family f) { return f != Family::Whole && f != Family::Steps; }
constexpr bool FamiliesTickAlike() {
  for (const EffectRow& a : kRows) {
    if (OnTimers(a.family) != (a.ticking.For(1) > 0)) return false;
    for (const EffectRow& b : kRows)
      if (a.family == b.family && !(a.ticking == b.ticking)) return false;
  }
  return true;
}
static_assert(FamiliesTickAlike(), "the rows of a continuous family must tick alike");

}  // namespace

const EffectRow& EffectInfo(int16_t n) {
  return n >= 1 && n <= kEffectRows ? kRows[n - 1] : kNoEffect;
}

std::span<const EffectRow> EffectRows() { return kRows; }

bool RunsOnTimers(int16_t n) { return OnTimers(EffectInfo(n).family); }

bool UsesFrameStrip(int16_t n) {
  const Family f = EffectInfo(n).family;
  return f == Family::Flying || f == Family::Zoom || f == Family::CornerZoom;
}

bool LoadScales(int16_t n) { return EffectInfo(n).load.scales; }

double LoadFactor(int16_t n) { return EffectInfo(n).load.factor; }

double DecodeBoxFactor(int16_t n) {
  const Load& l = EffectInfo(n).load;
  return l.scales ? l.factor : l.framesUpTo;
}

bool RefusedWithOnePicture(int16_t n) { return EffectInfo(n).sequencing.refusedWithOnePicture; }

int16_t ForcedEraseAfter(int16_t prevReveal, bool floatRunning) {
  if (floatRunning) {
    const auto floats = std::find_if(std::begin(kRows), std::end(kRows),
                                     [](const EffectRow& r) { return r.family == Family::Float; });
    return floats->sequencing.endedBy;
  }
  const EffectRow& r = EffectInfo(prevReveal);
  return r.family == Family::Float ? 0 : r.sequencing.endedBy;
}

bool MayBeRandomErase(int16_t n) { return EffectInfo(n).sequencing.randomErase; }

std::span<const int16_t> Variants(int16_t n) {
  const auto& v = EffectInfo(n).variants;
  const auto end = std::find(v.begin(), v.end(), int16_t(0));
  return {v.data(), size_t(end - v.begin())};
}

int16_t PickVariant(int16_t n, int16_t r2, int16_t r3) {
  const std::span<const int16_t> v = Variants(n);
  if (v.empty()) return n;
  const int16_t r = v.size() == 2 ? r2 : r3;
  return r >= 1 && size_t(r) <= v.size() ? v[size_t(r - 1)] : v[0];
}

}  // namespace bf

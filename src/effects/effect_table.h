// The 25 effects as one table. A row says everything the program knows about an
// effect: the routine and arguments of each half, how the effect runs and, for a
// continuous one, how often its timers tick, what its incoming image must look
// like, and the rules the sequencer keeps for it. The
// dispatch (Effects) and the sequencer only ask the table; no other code tests an
// effect number.
//
// Both halves of a step effect are one routine: the reveal copies from the next picture,
// the erase from the blank picture, and a family's variants (rows against
// columns, one corner or both) differ in the arguments here, not in code. A
// continuous effect's reveal starts its timer and its erase ends it; the shared
// state the two halves set (LeaveTrails, FloaterCount) is data too: a reveal sets
// it before it starts, since the first tick reads it, and an erase resets it once
// it has ended, since a zoom's closing frames still read it.
//
// Numbers outside 1 to 25 get an empty row: halves that draw nothing, a full-screen
// load, no sequencer rule.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace bf {

class Effects;
class Surface;

inline constexpr int16_t kEffectRows = 25;

// How an effect runs, and for the continuous ones which family animates it.
enum class Family : uint8_t {
  Whole,       // shown or cleared at once (None)
  Steps,       // paced steps inside the half's call
  Float,       // one timer moves copies of the whole picture; no frame strip
  Flying,      // one timer, from the flying frame strip
  Zoom,        // a timer in, one out, frames scaled as drawn; frame 9 fills the screen
  CornerZoom,  // a timer in, one out, frames scaled as drawn; frame 9 fills 0.6 of it
};

// The direction of the routines that come as rows and columns.
enum class Axis : uint8_t { Rows, Columns };
// Where a diagonal sweep starts.
enum class Corners : uint8_t { TopLeft, BottomRight, Both };
// What a half does to LeaveTrails.
enum class Trails : uint8_t { Keep, Leave, Clear };

// A routine's pause argument in EffectDelay units: a fixed part plus a multiple of
// DelayFactor, rounded half to even.
struct Pause {
  int16_t units = 0;
  double perDelayFactor = 0;
  int16_t For(int16_t delayFactor) const;
};

// How often a continuous effect's timers tick, in milliseconds: a fixed part plus a
// multiple of DelayFactor. The saver window gives the interval once at start-up,
// after the settings are read; where byReveal, the reveal gives it instead, each
// time before it starts the timer. A family's rows tick alike: they share timers.
struct Ticking {
  int32_t ms = 0;
  int32_t msPerDelayFactor = 0;
  bool byReveal = false;
  constexpr int32_t For(int16_t delayFactor) const { return ms + msPerDelayFactor * delayFactor; }
  constexpr bool operator==(const Ticking&) const = default;
};

// One half of an effect: its routine and what it is given.
struct EffectHalf {
  using Run = void (*)(Effects& fx, const Surface& src, bool reveal, const EffectHalf& half);
  Run run = nullptr;  // null: nothing to draw
  const char* routine = "";
  Axis axis = Axis::Rows;
  Corners corners = Corners::TopLeft;
  // The routine's sizes in the order it takes them: strip, block or cell size,
  // blind or step count; a second cell size for the two-dimensional cells.
  int16_t arg1 = 0, arg2 = 0;
  Pause pause;
  Trails trails = Trails::Keep;
  int16_t floaters = 0;  // FloaterCount to set; 0 leaves it
};

// How the sequencer loads the image for an effect: fitted to factor x the screen,
// or (scales false) kept as it is in its file for the effect to scale each frame
// from. Either way the decoder is told the largest size that will be drawn
// (framesUpTo x the screen for the frame-strip effects), so a big photo is never
// decoded far beyond it.
struct Load {
  double factor = 1.0;
  bool scales = true;
  double framesUpTo = 0;  // the largest frame's box as a share of the screen; 0: none
};

// The rules the sequencer keeps for an effect.
struct Sequencing {
  // As the fixed effect of a run with a single image, the slideshow tick leaves
  // the picture as it is instead of changing it.
  bool refusedWithOnePicture = false;
  // A random run may use this number, drawn, as an erase half; where not, it
  // takes the previous reveal's number.
  bool randomErase = true;
  // In a random run, the erase that must follow this reveal: the one that ends its
  // animation and resets what it set. 0: any.
  int16_t endedBy = 0;
};

struct EffectRow {
  int16_t number = 0;
  const char* caption = "";  // the settings dialog's name of its family
  Family family = Family::Whole;
  EffectHalf reveal, erase;
  Load load;
  Sequencing sequencing;
  // What the sequencer may swap this number for, the number itself first; padded
  // with 0.
  std::array<int16_t, 3> variants{};
  // Continuous effects only.
  Ticking ticking{};
};

// Row n; the empty row for numbers outside 1 to 25.
const EffectRow& EffectInfo(int16_t n);
// Rows 1 to 25 in order.
std::span<const EffectRow> EffectRows();

// Float, flying and zoom effects: the reveal starts a timer that draws on Form1
// until the next erase.
bool RunsOnTimers(int16_t n);
// Flying and zoom effects: their frames (a strip in the next picture for the flying ones,
// scaled as they are drawn for the zooms) go straight onto the window, so the shown
// picture and the blank picture get no buffers.
bool UsesFrameStrip(int16_t n);
// Whether LoadImageForEffect fits the image to the screen or a share of it, and
// that share (1 where it does not scale).
bool LoadScales(int16_t n);
double LoadFactor(int16_t n);
// The box, as a share of the screen, that the image for effect n is decoded for:
// LoadFactor where the load scales, else the largest frame the effect builds; 0
// for none.
double DecodeBoxFactor(int16_t n);
// Whether the slideshow tick leaves a single picture alone under fixed effect n.
bool RefusedWithOnePicture(int16_t n);
// The erase a random run must use after reveal prevReveal, 0 when it may draw one.
// A float is told by its running timer (floatRunning) rather than by prevReveal,
// and needs no erase of its own once its timer has stopped.
int16_t ForcedEraseAfter(int16_t prevReveal, bool floatRunning);
// Whether a random run may use a drawn number n as its erase (else it repeats the
// previous reveal's number).
bool MayBeRandomErase(int16_t n);
// The numbers EffectVariant may swap n for, n first; empty outside 1 to 25.
std::span<const int16_t> Variants(int16_t n);
// EffectVariant's choice for n, given its two draws r2 = RandomInt(1, 2) and
// r3 = RandomInt(1, 3): a pair of variants takes r2, a triple r3, a draw out of
// range the first; n itself when it has no variants.
int16_t PickVariant(int16_t n, int16_t r2, int16_t r3);

}  // namespace bf

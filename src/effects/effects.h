// The effect framework: the 25 numbered effects, each an erase half and a reveal
// half, their dispatch, the preparation of the incoming image, and the shared
// pause, yield and abort rules the effect families build on. Step effects run to
// completion inside their half; continuous ones start a timer in their reveal half
// and are ended by the next erase half.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effects/effect_context.h"

namespace bf {

class FloatEffect;
class FlyingEffect;
class ZoomEffect;
struct EffectHalf;
struct EffectRow;
enum class Family : uint8_t;

// Frame strip shared by the flying and zoom effects: frame i lies in the next picture at
// (FrameOffset[i], FrameTop[i]) with size FrameWidth[i] x FrameHeight[i].
struct FrameStrip {
  std::array<int16_t, 22> FrameWidth{};
  std::array<int16_t, 22> FrameHeight{};
  std::array<int32_t, 22> FrameOffset{};
  std::array<int32_t, 22> FrameTop{};
};

class Effects {
 public:
  explicit Effects(EffectContext ctx);
  ~Effects();

  // Offered to the sequencer; each half does what row n of the effect table says.
  void EraseTransition(int16_t n);
  void PrepareImageForEffect(int16_t n);
  void RevealTransition(int16_t n);
  // Gives the continuous effects' timers the intervals their rows ask for, with the
  // DelayFactor read at start-up; the rows whose reveal gives it are left to it.
  void SetTickIntervals();
  // The timers a family's animation runs on (null where it has fewer); none for the
  // step effects.
  std::array<Timer*, 2> TimersOf(Family f);

  // Shared operations of the effect families.
  void EffectDelay(int16_t n);
  void ClearWindow();
  void Yield();
  void ShowWhole();
  void ClearWhole();
  // Step effects work in grid units (effects/pacing.h: a logical pixel, more on very large
  // screens). Copy copies src's (x, y, w, h) onto the shown picture at the same place, in
  // units; each edge is taken to the device pixel it falls on, so cells laid edge to edge
  // stay edge to edge and a grid that covers the picture covers every pixel.
  void Copy(const Surface& src, int32_t x, int32_t y, int32_t w, int32_t h);
  // The same with a different destination (a picture sliding in).
  void CopyAt(int32_t dx, int32_t dy, const Surface& src, int32_t sx, int32_t sy, int32_t w,
              int32_t h);
  void ShowPicture() { c.scene.shownPicture.visible = true; }
  bool Exit() const { return c.ExitRequested; }
  // Device pixels per grid unit: 1 up to 1920 x 1080 at scale 1.
  double GridUnit() const;
  // A size in device pixels as the grid units that cover it.
  int32_t ToUnits(int32_t px) const;
  // The shown picture's scale size in grid units.
  int32_t W() const { return ToUnits(c.scene.shownPicture.surface.width()); }
  int32_t H() const { return ToUnits(c.scene.shownPicture.surface.height()); }
  int16_t DelayFactor() const { return c.settings.DelayFactor; }
  // Restarts the pacing clock at the start of a half; from here until the half ends
  // only steps that show are charged (effects/pacing.h).
  void BeginPacing();

  EffectContext c;

  // Shared effect state.
  bool LeaveTrails = false;
  int16_t FloaterCount = 1;
  bool StopAnimations = false;
  bool ClearOnFirstTick = false;
  int32_t ZoomFramesReady = 0;
  FrameStrip strip;

  FloatEffect& floating() { return *float_; }
  FlyingEffect& flying() { return *flying_; }
  ZoomEffect& zoom() { return *zoom_; }

  // Presents counted by the pacing (for the benchmarks).
  int64_t copies = 0;
  // The time the pacing has asked for so far, in microseconds (for the benchmarks).
  double pacedMicros = 0;
  // Sees the destination rectangle of every copy onto the shown picture in grid units,
  // before clipping (tests and benchmarks watch an effect's geometry through it).
  std::function<void(const Rect&)> onCopy;

 private:
  void SetTicks(const EffectRow& row);
  // LeaveTrails and FloaterCount as the half sets them.
  void SetShared(const EffectHalf& half);
  // Ends the half's pacing: what is still held back is dropped.
  void EndPacing();
  // A grid coordinate in device pixels.
  int32_t ToDevice(int32_t units, double unit) const;
  void Charge(double micros);
  void SleepDebt(int64_t minMicros);
  // Closes the step that has copies since the last pause or yield: it showed, it
  // was held back, or it drew nothing.
  void EndStep();
  std::unique_ptr<FloatEffect> float_;
  std::unique_ptr<FlyingEffect> flying_;
  std::unique_ptr<ZoomEffect> zoom_;
  double paceTarget_ = 0;  // micros on the clock when the work charged so far is due
  // Inside a half: steps are judged by what they show.
  bool judging_ = false;
  // The current step: whether it copied at all, drew a pixel, changed one, and what
  // its copies cost while nothing is known to show.
  bool stepCopied_ = false, stepDrew_ = false, stepChanged_ = false;
  double stepHeld_ = 0;
  // How the last closed step came out; its pause follows it.
  enum class Verdict { Blank, Held, Shown };
  Verdict lastStep_ = Verdict::Blank;
  // Earlier steps that drew without changing anything, due at the next change.
  double held_ = 0;
  // Copies of this half the shown picture still holds as they were made, from
  // copiedFrom_ (its pixels at (x + ox, y + oy)): a copy over the side of one of
  // them compares and copies only the rest.
  void CopyNew(Surface& p2, Rect d, const Surface& src, int32_t ox, int32_t oy);
  std::vector<Rect> copied_;
  std::vector<Rect> rows_;  // per row of the shown picture, the one-row copies it holds
  const Surface* copiedFrom_ = nullptr;
  int32_t copiedOx_ = 0, copiedOy_ = 0;
  uint64_t copiedGen_ = 0, copiedSrcGen_ = 0;
};

}  // namespace bf

// A saver window's worth of effect state on the virtual host, for effect tests: a scene of
// the chosen screen size, the next picture holding a picture, the shown picture sized and
// centred like it, the timers, the generator and the imaging instances.
#pragma once
#include <memory>

#include "effects/continuous_effects.h"
#include "effects/effects.h"
#include "effects/step_effects.h"
#include "startup/window_timers.h"
#include "support/virtual_host.h"

namespace bf::test {

struct EffectHarness {
  explicit EffectHarness(int32_t screenW = 640, int32_t screenH = 480);

  // Puts a w x h picture into the next picture and sizes and centres the shown picture and
  // the blank picture as the sequencer does before a reveal half.
  void SetPicture(int32_t w, int32_t h, uint32_t seed = 7);
  // The picture as a surface (what the next picture held before the effect).
  const Surface& picture() const { return picture_; }
  // Sets ExitRequested at the first yield after this many more copies onto the shown
  // picture.
  void ExitAfterCopies(int64_t n);
  // Runs one half of a step effect on the picture in place, as the sequencer
  // would (an erase half first shows the picture at once), and returns how long
  // it took on the virtual clock, in microseconds.
  int64_t TimeHalf(int16_t effect, bool reveal);

  VirtualHost host;
  Scene scene;
  Settings settings;
  RandomGenerator rng;
  bool exitRequested = false;
  int16_t imageCount = 2;
  int16_t growthPercent = 2, depthDivisor = 150;
  std::unique_ptr<ImageInstance> limage, limage2;
  WindowTimers timers;  // the saver window's, at their design intervals
  std::function<double()> uniform;  // seeded, so runs repeat
  std::unique_ptr<Effects> fx;

 private:
  Surface picture_;
};

// The harness for the continuous effects: the effect timers at the intervals the
// saver window gives them, a long deadline for timer-driven runs, and the frame strip.
struct TimedEffectHarness : EffectHarness {
  explicit TimedEffectHarness(int32_t w = 640, int32_t h = 480) : EffectHarness(w, h) {
    host.pump.deadlineMs = host.clock.NowMs() + 3'600'000;
    fx->SetTickIntervals();
  }
  std::string PicturePath(uint32_t seed = 7) const {
    return host.dir.path() + "picture-" + std::to_string(seed) + ".bmp";
  }
  // Loads a w x h picture and prepares it for the effect, as the sequencer does.
  bool Prepare(int32_t w, int32_t h, int16_t effect) {
    SetPicture(w, h);
    fx->PrepareImageForEffect(effect);
    return !exitRequested;
  }
  const FrameStrip& strip() const { return fx->strip; }
  Rect FrameRect(int i) const {
    return {strip().FrameOffset[size_t(i)], strip().FrameTop[size_t(i)], strip().FrameWidth[size_t(i)],
            strip().FrameHeight[size_t(i)]};
  }
  void Tick() { host.pump.WaitForEvents(); }
};

}  // namespace bf::test

// The slideshow sequencer: the slideshow timer's handler, one image change per display
// time (the next name, its load, its sound, the erase half over the picture still
// shown, the reveal half of the new one), and the first cycle, which the first paint
// runs in two steps around hiding the pointer.
//
// Its own state is the long delay's count and the cycle's sound. It calls down into
// the loader, the effects, the catalogue and the sound, and into no other concern
// of the window; the picture's move under the pointer goes to the shared WindowState
// (and to the guard of a protected run, with the catalogue's position).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/background_sound.h"
#include "platform/host.h"
#include "catalogue/catalogue.h"
#include "effects/effects.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "startup/daily_wallpaper.h"
#include "startup/image_loader.h"
#include "lock/run_state.h"

namespace bf {

// A display time over a minute runs as slideshow ticks of a minute and a last,
// shorter one; its count down, in milliseconds.
struct LongDelay {
  int32_t totalMs = 0;  // the whole display time
  int32_t leftMs = 0;   // what follows the tick now running
};
// The display time as slideshow ticks of at most a minute.
struct DelaySplit {
  int32_t firstMs = 0;            // the first tick's interval
  std::optional<LongDelay> rest;  // none when the first tick holds it all
};
DelaySplit SplitDelay(int32_t seconds);
// The end of a tick of a long delay.
struct DelayTick {
  bool elapsed = false;    // the display time is over: the picture changes
  int32_t intervalMs = 0;  // the next tick's interval
  LongDelay after;         // the count from there
};
DelayTick NextDelayChunk(LongDelay delay);

// An effect drawn among the enabled ones; 2 when none is.
int16_t RandomEnabledEffect(RandomGenerator& rng, const Settings& settings);
// The effect a family's number stands for this time (both draws happen on every call).
int16_t EffectVariant(RandomGenerator& rng, int16_t effect);

class Sequencer {
 public:
  // slideshow: the slideshow step, whose handler is set here; floatTick: read only (a
  // running float decides the random erase half). platform: what the daily
  // wallpaper works with; without it there is none.
  Sequencer(const Settings& settings, RandomGenerator& rng, WindowState& window,
            Catalogue& catalogue, BackgroundSound& sound, SettingsStore& store,
            ImageLoader& loader, Effects& effects, Scene& scene, Timer& slideshow,
            const Timer& floatTick, Platform* platform = nullptr);
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  enum class FirstImage { Loaded, NoImage, LoadFailed };
  // The first cycle up to the sound lookup: effect, name, load.
  FirstImage LoadFirstImage();
  // The rest of it: the reveal half, the sound, Timer3 armed with the display time.
  void ShowFirstImage();
  void OnSlideshowTick();
  void RefreshDailyWallpaper();

 private:
  // Moves the loaded picture into place, centred, and brings it on screen.
  void RevealNext(int16_t next);
  // The catalogue's next name, its position told to a guard.
  std::string NextName();

  const Settings& settings_;
  RandomGenerator& rng_;
  WindowState& window_;
  RunState& run_;
  Catalogue& catalogue_;
  BackgroundSound& sound_;
  SettingsStore& store_;
  ImageLoader& loader_;
  Effects& effects_;
  Scene& scene_;
  Timer& slideshow_;
  const Timer& floatTick_;
  std::optional<DailyWallpaper> daily_;
  GuardReports* reports_;  // null unless the slideshow draws for a guard

  int16_t firstEffect_ = 0;
  std::optional<LongDelay> longDelay_;  // none while the display time is a single tick
  int16_t LoopFlag = 0;
  bool AllLoopFlagRead = false;
  std::string CycleSound;
};

}  // namespace bf

// Start-up and mode dispatch: the load handler of Form1 (settings, seed, the mode
// from the command line, the full-screen window and its timers) and the window's
// first paint, which brings the first picture on screen and then waits in the event
// loop until the run is to end.
//
// Own state: whether the first paint is still to come, and whether its waiting loop
// runs. It calls down into the sequencer (the first cycle) and the exit rules (the
// window's handlers, protection, shutdown); neither calls it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "startup/dialog_host.h"
#include "startup/exit_rules.h"
#include "startup/run_state.h"
#include "startup/sequencer.h"
#include "startup/window_timers.h"

namespace bf {

// GrowthPercent and DepthDivisor for a screen width in pixels.
struct WidthTuning {
  int16_t GrowthPercent, DepthDivisor;
};
WidthTuning TuningForScreenWidth(int32_t widthPx);

// The depth pictures are converted to on a display of this many bits per pixel. The
// imaging converts to 8, 16, 24 or 32 bits only; deep colour (30 bits on X) takes 24.
int16_t ImageDepthForDisplay(int32_t bitsPerPixel);

class Startup {
 public:
  // commandLine: the whole argument text; programName: the program file's name as
  // started (the instance lock's key).
  Startup(Platform& platform, DialogHost& dialogs, Settings& settings, DataRecord& data,
          RandomGenerator& rng, SettingsStore& store, WindowState& window, Scene& scene,
          WindowTimers& timers, Sequencer& sequencer, ExitRules& exit, std::string commandLine,
          std::string programName);
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  void Load();
  // The first paint's waiting loop is running: it will see ExitRequested.
  bool Waiting() const { return waiting_; }

 private:
  void OnFirstPaint();
  void HideCursor();

  Platform& p_;
  DialogHost& dialogs_;
  Settings& settings_;
  DataRecord& data_;
  RandomGenerator& rng_;
  SettingsStore& store_;
  WindowState& window_;
  RunState& run_;
  Scene& scene_;
  WindowTimers& timers_;
  Sequencer& sequencer_;
  ExitRules& exit_;
  std::string commandLine_;
  std::string programName_;

  bool FirstPaintPending = false;
  bool waiting_ = false;
};

}  // namespace bf

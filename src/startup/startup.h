// Start-up and mode dispatch: the load handler of Form1 (settings, seed, the mode
// from the command line, the full-screen window and its timers) and the window's
// first paint, which brings the first picture on screen and then waits in the event
// loop until the run is to end.
//
// A screen-saver host may put the window inside one of its own windows (the
// platform says so before the load). The run is then the host's: the pictures fill
// that window, and input, locking and the end are left to the host - no instance
// lock, no password, no hidden pointer, no key blocker, no exit on activity, and no
// end on a failure: the show stops, the window stays black and the failure's text
// goes to the platform's FailureReport until the host ends the run.
//
// The window may change size while it runs (a host's window resized, the monitor
// under it changed). The new size is taken between two picture changes, never inside
// an effect, which works on the surfaces' sizes: Form1 is made anew at that size and
// the picture shown is re-centred, shrunk when it no longer fits; the pictures after
// it are fitted to the new size as they load.
//
// Own state: whether the first paint is still to come, whether its waiting loop
// runs, and a size waiting to be taken. It calls down into the sequencer (the first
// cycle), the effects (their timers' intervals, once the settings are read) and the
// exit rules (the window's handlers, protection, shutdown); none of them calls it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "lock/dialog_host.h"
#include "startup/exit_rules.h"
#include "lock/run_state.h"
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

// The Linux hosts' form of the run switch. XScreenSaver starts its savers with
// --root (or -root) and names its window in XSCREENSAVER_WINDOW; a settings preview
// passes --window-id ID (or -window-id ID), XScreenSaver's after --root, and then the
// id given wins. Ids are hexadecimal (0x...) or decimal. Switches are compared
// without case, as the rest of the command line is.
struct HostWindowSwitch {
  bool given = false;     // the arguments are one of these forms, and nothing else
  uint32_t windowId = 0;  // the window to draw into; 0 when there is a problem
  std::string problem;    // what is wrong, for standard error
};
HostWindowSwitch ParseHostWindowSwitch(const std::vector<std::string>& args,
                                       const std::optional<std::string>& xscreensaverWindow);

// The habits of a command-line program: a command line of "--help" or "--version"
// alone prints its text to standard output and ends, with no window and no display.
// Those two exact texts only: every other one still takes the settings path, as the
// hosts expect of a screen saver.
enum class InfoSwitch { None, Help, Version };
InfoSwitch ParseInfoSwitch(const std::vector<std::string>& args);
std::string InfoText(InfoSwitch which);

// Added to the program's name for the settings window's instance lock.
inline constexpr const char* kSettingsLockSuffix = ".settings";

class Startup {
 public:
  // commandLine: the whole argument text; programName: the program file's name as
  // started (the saver's instance lock; the settings window's adds a suffix).
  Startup(Platform& platform, DialogHost& dialogs, Settings& settings, DataRecord& data,
          RandomGenerator& rng, SettingsStore& store, WindowState& window, Scene& scene,
          WindowTimers& timers, Effects& effects, Sequencer& sequencer, ExitRules& exit,
          std::string commandLine, std::string programName);
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  void Load();
  // The first paint's waiting loop is running: it will see ExitRequested.
  bool Waiting() const { return waiting_; }
  // The host ends the run (SIGTERM, SIGINT, its window gone): the orderly way, no
  // password.
  void Terminate();

 private:
  // What the command line and the platform ask for: the slideshow, the settings
  // window, or the slideshow in a screen-saver host's window.
  enum class Mode { Saver, Settings, Hosted };

  // The load's steps, in their order.
  Mode ModeOfRun() const;
  void ReadSettings(Mode mode);
  bool TakeInstanceLock(Mode mode);
  void LeaveProtectionToWaylandDesktop(Mode mode);
  // True when the run was the guard's to hold: it is not shown here, whatever came of it.
  bool HandOverProtectedRun(Mode mode);
  void TuneForScreen();  // the flying effect's tuning, the pictures' depth
  void RunSettingsWindow();
  void PrepareShow(Mode mode);
  void OpenWindow();
  void OnFirstPaint();
  void OnResize(int32_t w, int32_t h);
  void OnResizeTick();
  void TakeSize(Size size);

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
  Effects& effects_;
  Sequencer& sequencer_;
  ExitRules& exit_;
  std::string commandLine_;
  std::string programName_;

  bool FirstPaintPending = false;
  bool waiting_ = false;
  Size pendingSize_;
  Timer resize_;  // tries the pending size until no change is under way
};

}  // namespace bf

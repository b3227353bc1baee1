// The saver window Form1 and the process around it: start-up and mode dispatch,
// the slideshow sequencer, image loading for the effects, the exit rules and the
// shutdown. Everything a run needs lives in this one object.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "catalogue/background_sound.h"
#include "catalogue/catalogue.h"
#include "effects/effects.h"
#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "startup/run_state.h"

namespace bf {

// GrowthPercent and DepthDivisor for a screen width in pixels.
struct WidthTuning {
  int16_t GrowthPercent, DepthDivisor;
};
WidthTuning TuningForScreenWidth(int32_t widthPx);

// The display time as timer chunks of at most a minute.
void SplitDelay(int32_t& seconds, std::string& remainder);
int16_t NextDelayChunk(int32_t& total, bool& started, int32_t& interval, std::string& remainder);

class Saver {
 public:
  // commandLine: the whole argument text; programName: the program file's name as
  // started (the instance lock's key).
  Saver(Platform& platform, DialogHost& dialogs, std::string commandLine, std::string programName);
  ~Saver();

  // The load handler of Form1: settings, seed, mode dispatch, the window.
  void Load();
  // True once the saver window has closed and no dialog is left.
  bool Finished();

  // Sequencer.
  void OnSlideshowTick();
  int16_t RandomEnabledEffect();
  int16_t EffectVariant(int16_t effect);
  void RefreshDailyWallpaper();
  // Image loading.
  void LoadImageForEffect(const std::string& path, int16_t effect);
  // Exit.
  void RequestExit();
  void OnPointerMove(InputTarget target, double x, double y);
  void OnShutdownTick();
  void OnSaverClosing();
  // The host asks the saver to end (SIGTERM, SIGINT): the orderly way, no password.
  void Terminate();

  // Process-wide state.
  Settings settings;
  DataRecord data;
  BackupFlags backup;
  RandomGenerator rng;
  RunState run;
  DataFile dataFile;
  SettingsStore store;
  Catalogue catalogue;

  // Window-level state.
  Scene scene;
  bool FirstPaintPending = false;
  int16_t SavedCursorCount = 0;
  bool BlockedKeys = false;
  int16_t GrowthPercent = 2, DepthDivisor = 150;
  int32_t DelayTotal = 0;
  bool DelayStarted = false;
  int16_t LoopFlag = 0;
  bool AllLoopFlagRead = false;
  std::string CycleSound;
  bool PictureMoved = false;
  // The effect numbers the last cycle chose for its halves (0: none ran).
  int16_t LastEraseEffect = 0, LastRevealEffect = 0;
  bool saverMode = false;
  std::unique_ptr<ImageInstance> LImage, LImage2;
  // Timer1 .. Timer12 (index 0 unused).
  std::array<std::unique_ptr<Timer>, 13> timers;
  Timer& T(int i) { return *timers[size_t(i)]; }
  std::unique_ptr<BackgroundSound> sound;
  std::unique_ptr<Effects> effects;

 private:
  void OnFirstPaint();
  void FirstCycle();
  // Moves the loaded picture into place, centred, and brings it on screen.
  void RevealNext(int16_t next);
  void StartShutdown();
  void ShowMessage(const std::string& text);
  double Uniform();

  Platform& p_;
  DialogHost& dialogs_;
  std::string commandLine_;
  std::string programName_;
  std::mt19937 uniform_;
  // Last pointer positions of the window and of the picture; empty compares as 0.
  double lastFormX_ = 0, lastFormY_ = 0, lastPicX_ = 0, lastPicY_ = 0;
  bool waiting_ = false;
  bool closing_ = false;
};

}  // namespace bf

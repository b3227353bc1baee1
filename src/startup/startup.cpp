#include "startup/startup.h"

#include <algorithm>
#include <cctype>

namespace bf {

WidthTuning TuningForScreenWidth(int32_t widthPx) {
  switch (widthPx) {
    case 800: return {4, 175};
    case 1024: return {3, 125};
    case 1280: return {8, 225};
    default: return {2, 150};
  }
}

int16_t ImageDepthForDisplay(int32_t bitsPerPixel) {
  return int16_t(bitsPerPixel > 24 && bitsPerPixel != 32 ? 24 : bitsPerPixel);
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

Startup::Startup(Platform& platform, DialogHost& dialogs, Settings& settings, DataRecord& data,
                 RandomGenerator& rng, SettingsStore& store, WindowState& window, Scene& scene,
                 WindowTimers& timers, Sequencer& sequencer, ExitRules& exit,
                 std::string commandLine, std::string programName)
    : p_(platform), dialogs_(dialogs), settings_(settings), data_(data), rng_(rng),
      store_(store), window_(window), run_(window.run), scene_(scene), timers_(timers),
      sequencer_(sequencer), exit_(exit), commandLine_(std::move(commandLine)),
      programName_(std::move(programName)) {}

void Startup::Load() {
  settings_.SettingsDir = store_.GetWindowsDir();
  store_.LoadSettings(settings_.SettingsDir);
  store_.ReadWallpaperStyle(settings_.SettingsDir);
  store_.ReadEffectFlags();
  settings_.UseDemoImgs = 0;
  if (settings_.NT4_Flag != 0) data_.PassProt = 0;
  rng_.SeedRandom(p_.clock.DateText() + p_.clock.TimeText());
  FirstPaintPending = true;
  if (!p_.desktop.AcquireInstanceLock(programName_)) {
    exit_.OnSaverClosing();
    return;
  }
  const WidthTuning tuning =
      TuningForScreenWidth(RoundHalfEven(scene_.WidthTw() / scene_.screen.twipsPerPixelX));
  window_.GrowthPercent = tuning.GrowthPercent;
  window_.DepthDivisor = tuning.DepthDivisor;
  run_.PasswordDialogOpen = false;
  run_.DisplayBitsPerPixel = ImageDepthForDisplay(scene_.screen.bitsPerPixel);
  sequencer_.RefreshDailyWallpaper();

  const std::string mode = Lower(commandLine_);
  if (mode == "/c" || !(mode.empty() || mode == "/s")) {
    dialogs_.OpenOptions();
    exit_.OnSaverClosing();
    return;
  }
  window_.SaverMode = true;
  p_.desktop.SetTopmost(true);
  if (data_.PassProt == 1) {
    // The key-blocking program is optional: started only where the user put one.
    const std::string blocker = settings_.SettingsDir + "riz232.exe";
    if (p_.files.Exists(blocker)) p_.launcher.Start(blocker, {"tWSTNYLJ  2"});
    window_.BlockedKeys = true;
  }
  if (settings_.DelayOption < 2) settings_.DelayOption = 2;
  for (int i : {5, 7, 8, 9, 10}) timers_.T(i).SetInterval(20 * settings_.DelayFactor);
  scene_.form1.Clear(kBlack);

  WindowEvents ev;
  ev.onFirstExpose = [this] { OnFirstPaint(); };
  ev.onMouseMove = [this](InputTarget t, double x, double y) { exit_.OnPointerMove(t, x, y); };
  ev.onClick = [this](InputTarget) { exit_.RequestExit(); };
  ev.onKeyDown = [this](InputTarget, int) { exit_.RequestExit(); };
  ev.onClosing = [this] { exit_.OnSaverClosing(); };
  p_.window.Open(scene_, std::move(ev));
}

void Startup::HideCursor() {
  int32_t r = p_.desktop.ShowCursor(false);
  window_.SavedCursorCount = int16_t(r + 1);
  while (r >= -1) r = p_.desktop.ShowCursor(false);
  while (r < -1) r = p_.desktop.ShowCursor(true);
}

void Startup::OnFirstPaint() {
  if (!FirstPaintPending) return;
  FirstPaintPending = false;
  exit_.ProtectInput();
  const Sequencer::FirstImage first = sequencer_.LoadFirstImage();
  if (first == Sequencer::FirstImage::NoImage) run_.ExitRequested = true;
  if (first != Sequencer::FirstImage::Loaded && exit_.MayEnd()) {
    if (p_.window.IsOpen()) exit_.StartShutdown();
    return;
  }
  HideCursor();
  if (first == Sequencer::FirstImage::Loaded) sequencer_.ShowFirstImage();
  scene_.form1.Clear(kBlack);

  waiting_ = true;
  for (;;) {
    while (!run_.ExitRequested) p_.pump.WaitForEvents();
    if (exit_.MayEnd()) break;
    // Pulling out the disk that holds the pictures must not unlock the screen.
    exit_.Halt();
    scene_.picture2.visible = false;
    scene_.form1.Clear(kBlack);
  }
  waiting_ = false;
  exit_.StartShutdown();
}

}  // namespace bf

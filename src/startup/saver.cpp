#include "startup/saver.h"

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

void SplitDelay(int32_t& seconds, std::string& remainder) {
  if (seconds > 60) {
    remainder = std::to_string(int64_t(seconds) * 1000 - 60000);
    seconds = 60000;
  } else {
    seconds = seconds * 1000;
    remainder.clear();
  }
}

namespace {

int32_t ValueOf(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

int16_t NextDelayChunk(int32_t& total, bool& started, int32_t& interval, std::string& remainder) {
  if (remainder.empty()) return 1;
  if (!started) {
    total = ValueOf(remainder) + 60000;
    started = true;
  }
  const int32_t r = ValueOf(remainder);
  if (r == 0) {
    interval = 60000;
    remainder = std::to_string(total - 60000);
    return 1;
  }
  if (r < 60000) {
    interval = r;
    remainder = "0";
    return 0;
  }
  remainder = std::to_string(r - 60000);
  interval = 60000;
  return 0;
}

Saver::Saver(Platform& platform, DialogHost& dialogs, std::string commandLine,
             std::string programName)
    : dataFile(platform.files, platform.messages, settings, data, backup),
      store(platform.profile, platform.files, platform.messages, platform.desktop, settings,
            dataFile),
      catalogue(platform.files, platform.messages, settings, rng),
      p_(platform),
      dialogs_(dialogs),
      commandLine_(std::move(commandLine)),
      programName_(std::move(programName)),
      uniform_(std::random_device{}()) {
  static constexpr int32_t kDesignInterval[13] = {0,   1,   400, 1,    500, 100, 0,
                                                  100, 100, 100, 100, 1000, 5000};
  for (int i = 1; i <= 12; ++i)
    if (i != 6)
      timers[size_t(i)] = std::make_unique<Timer>(p_.pump.timers(), "Timer" + std::to_string(i),
                                                  kDesignInterval[i]);
  T(1).handler = [this] { OnShutdownTick(); };
  T(3).handler = [this] { OnSlideshowTick(); };
  scene.Init(p_.desktop.Screen());
  LImage = p_.imaging.Create();
  LImage2 = p_.imaging.Create();
  LImage->onChange = [this] {
    p_.pump.Yield();
    if (run.ExitRequested) LImage->SetAutoRepaint(false);
  };
  sound = std::make_unique<BackgroundSound>(p_.sound, p_.messages, p_.files, settings, store,
                                            T(11));
  effects = std::make_unique<Effects>(EffectContext{
      scene, p_.clock, p_.pump, p_.messages, rng, [this] { return Uniform(); }, settings,
      run.ExitRequested, catalogue.ImageCount, GrowthPercent, DepthDivisor, *LImage, *LImage2,
      T(4), T(5), T(7), T(8), T(9), T(10)});
  // The empty image folder closes the saver window directly.
  catalogue.onEmpty = [this] {
    run.ExitRequested = true;
    if (p_.window.IsOpen()) p_.window.Close();
  };
}

Saver::~Saver() = default;

double Saver::Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(uniform_); }

void Saver::ShowMessage(const std::string& text) { p_.messages.Show(text); }

void Saver::Load() {
  settings.SettingsDir = store.GetWindowsDir();
  store.LoadSettings(settings.SettingsDir);
  store.ReadWallpaperStyle(settings.SettingsDir);
  store.ReadEffectFlags();
  settings.UseDemoImgs = 0;
  if (settings.NT4_Flag != 0) data.PassProt = 0;
  rng.SeedRandom(p_.clock.DateText() + p_.clock.TimeText());
  FirstPaintPending = true;
  if (!p_.desktop.AcquireInstanceLock(programName_)) {
    OnSaverClosing();
    return;
  }
  const WidthTuning tuning =
      TuningForScreenWidth(RoundHalfEven(scene.WidthTw() / scene.screen.twipsPerPixelX));
  GrowthPercent = tuning.GrowthPercent;
  DepthDivisor = tuning.DepthDivisor;
  run.PasswordDialogOpen = false;
  run.DisplayBitsPerPixel = int16_t(scene.screen.bitsPerPixel);
  RefreshDailyWallpaper();

  const std::string mode = Lower(commandLine_);
  if (mode == "/c" || !(mode.empty() || mode == "/s")) {
    dialogs_.OpenOptions();
    OnSaverClosing();
    return;
  }
  saverMode = true;
  p_.desktop.SetTopmost(true);
  if (data.PassProt == 1) {
    // The key-blocking program is optional: started only where the user put one.
    const std::string blocker = settings.SettingsDir + "riz232.exe";
    if (p_.files.Exists(blocker)) p_.launcher.Start(blocker, {"tWSTNYLJ  2"});
    BlockedKeys = true;
  }
  if (settings.DelayOption < 2) settings.DelayOption = 2;
  for (int i : {5, 7, 8, 9, 10}) T(i).SetInterval(20 * settings.DelayFactor);
  scene.form1.Clear(kBlack);

  WindowEvents ev;
  ev.onFirstExpose = [this] { OnFirstPaint(); };
  ev.onMouseMove = [this](InputTarget t, double x, double y) { OnPointerMove(t, x, y); };
  ev.onClick = [this](InputTarget) { RequestExit(); };
  ev.onKeyDown = [this](InputTarget, int) { RequestExit(); };
  ev.onClosing = [this] { OnSaverClosing(); };
  p_.window.Open(scene, std::move(ev));
}

bool Saver::Finished() { return !p_.window.IsOpen() && !dialogs_.OptionsLoaded(); }

void Saver::OnFirstPaint() {
  if (!FirstPaintPending) return;
  FirstPaintPending = false;
  if (data.PassProt == 1 && !p_.desktop.SetInputGrab(true)) {
    // Without the grab other programs would still get the keyboard: no lock.
    ShowMessage("Password protection is not available: another program holds the keyboard. "
                "The screen saver runs without it.");
    data.PassProt = 0;
  }
  int16_t next = 0;
  if (settings.SeOption == RandomEffect) {
    next = RandomEnabledEffect();
    run.CurrentEffect = next;
  } else {
    next = EffectVariant(settings.SeOption);
  }
  const std::string name = catalogue.NextImageName();
  if (name.empty()) {
    run.ExitRequested = true;
    if (p_.window.IsOpen()) StartShutdown();
    return;
  }
  LoadImageForEffect(settings.ImgDir + name, next);
  if (run.ExitRequested) {
    StartShutdown();
    return;
  }
  CycleSound = sound->FindSoundForImage(name);
  LoopFlag = store.ReadLoopFlag(settings.SettingsDir, name);

  int32_t r = p_.desktop.ShowCursor(false);
  SavedCursorCount = int16_t(r + 1);
  while (r >= -1) r = p_.desktop.ShowCursor(false);
  while (r < -1) r = p_.desktop.ShowCursor(true);

  RevealNext(next);
  sound->PlaySound(CycleSound, LoopFlag);

  int32_t interval = settings.DelayOption;
  SplitDelay(interval, T(3).tag);
  T(3).SetInterval(interval);
  T(3).SetEnabled(true);
  scene.form1.Clear(kBlack);

  waiting_ = true;
  while (!run.ExitRequested) p_.pump.WaitForEvents();
  waiting_ = false;
  StartShutdown();
}

void Saver::Terminate() {
  run.ExitRequested = true;
  // Outside the waiting loop nobody else would notice the flag.
  if (!waiting_) StartShutdown();
}

void Saver::RevealNext(int16_t next) {
  scene.picture2.visible = false;
  effects->PrepareImageForEffect(next);
  // For the flying and zoom effects Picture1 holds a strip of frames several
  // screens wide, drawn straight onto the window while Picture2 stays hidden:
  // display buffers of that size would only cost memory.
  const bool strip = next == 13 || next == 14 || next == 21 || next == 22 || next == 23;
  const int32_t w = strip ? 0 : scene.picture1.width(), h = strip ? 0 : scene.picture1.height();
  scene.SetPicture2SizePx(w, h);
  scene.picture3.Reset(w, h);
  // The window system reports the picture moving under a still pointer.
  PictureMoved = true;
  scene.picture2.leftTw = scene.WidthTw() / 2 - scene.Picture2WidthTw() / 2;
  scene.picture2.topTw = scene.HeightTw() / 2 - scene.Picture2HeightTw() / 2;
  LastRevealEffect = next;
  effects->RevealTransition(next);
}

void Saver::StartShutdown() {
  for (int i = 2; i <= 10; ++i)
    if (timers[size_t(i)]) T(i).SetEnabled(false);
  T(1).SetEnabled(true);
}

void Saver::OnSlideshowTick() {
  RefreshDailyWallpaper();
  int32_t interval = T(3).interval();
  std::string tag = T(3).tag;
  const int16_t elapsed = NextDelayChunk(DelayTotal, DelayStarted, interval, tag);
  if (interval != T(3).interval()) T(3).SetInterval(interval);
  T(3).tag = tag;
  if (elapsed == 0) return;
  const int16_t se = settings.SeOption;
  if ((se == 9 || se == 13 || se == 14 || se == 15) && catalogue.ImageCount == 1) return;
  T(3).SetEnabled(false);

  int16_t prev = 0, next = 0;
  if (se == RandomEffect) {
    prev = run.CurrentEffect;
    next = RandomEnabledEffect();
    run.CurrentEffect = next;
  } else {
    next = EffectVariant(se);
  }
  const std::string name = catalogue.NextImageName();
  if (name.empty()) return;
  LoadImageForEffect(settings.ImgDir + name, next);
  if (run.ExitRequested) return;

  const bool allSound = !settings.AllImagesSound.empty();
  if (allSound && !AllLoopFlagRead) {
    AllLoopFlagRead = true;
    LoopFlag = store.ReadLoopFlag(settings.SettingsDir, settings.AllImagesSound);
  } else if (!allSound) {
    LoopFlag = store.ReadLoopFlag(settings.SettingsDir, name);
  }
  // One repeating sound for all images is left alone across changes.
  const bool soundFollows = settings.AllImagesSound.empty() || LoopFlag == 0;
  if (soundFollows) CycleSound = sound->FindSoundForImage(name);

  int16_t out = 0;
  if (se != RandomEffect) {
    out = EffectVariant(se);
  } else if (T(4).enabled()) {
    out = 16;
  } else if (prev == 13 || prev == 14) {
    out = 14;
  } else if (prev == 22 || prev == 23) {
    out = 22;
  } else if (prev == 21) {
    out = 21;
  } else {
    out = RandomEnabledEffect();
    if (out == 9 || out == 13 || out == 14 || out == 15 || out == 21 || out == 22 || out == 23)
      out = prev;
  }
  LastEraseEffect = out;
  effects->EraseTransition(out);
  if (soundFollows) sound->StopSound(false, true);
  if (run.ExitRequested) return;

  RevealNext(next);
  if (soundFollows) sound->PlaySound(CycleSound, LoopFlag);
  if (run.ExitRequested) return;
  T(3).SetEnabled(true);
}

int16_t Saver::RandomEnabledEffect() {
  const int16_t target = rng.RandomInt(1, settings.EnabledEffectCount);
  int16_t count = 0;
  for (int i = 0; i < EffectCount; ++i) {
    if (settings.EffectTable[size_t(i)].Enabled == -1) ++count;
    if (count == target) return int16_t(i + 1);
  }
  return 2;
}

int16_t Saver::EffectVariant(int16_t effect) {
  const int16_t r2 = rng.RandomInt(1, 2);
  const int16_t r3 = rng.RandomInt(1, 3);
  switch (effect) {
    case 2: return r2 == 2 ? 8 : 2;
    case 3: return r2 == 2 ? 7 : 3;
    case 11: return r2 == 2 ? 12 : 11;
    case 5: return r2 == 2 ? 4 : 5;
    case 18: return r3 == 2 ? 19 : (r3 == 3 ? 20 : 18);
    default: return effect;
  }
}

void Saver::RefreshDailyWallpaper() {
  if (settings.WPCreateType != 1) return;
  // The daily wallpaper itself comes with the wallpaper tools.
}

void Saver::LoadImageForEffect(const std::string& path, int16_t effect) {
  const int32_t sw = scene.screen.widthPx, sh = scene.screen.heightPx;
  double factor = 1.0;
  bool scales = true;
  if (effect == 15 || effect == 16) factor = 0.25;
  else if (effect == 9) factor = 0.5;
  else if (effect == 13 || effect == 14 || effect == 21 || effect == 22 || effect == 23) scales = false;
  const int32_t boxW = RoundHalfEven(factor * sw), boxH = RoundHalfEven(factor * sh);

  auto fail = [&] {
    if (!run.ExitRequested) {
      ShowMessage("Can not display " + path);
      run.ExitRequested = true;
    }
  };
  LImage->SetDecodeHint(scales ? Size{boxW, boxH} : Size{});
  if (!LImage->Load(path)) return fail();
  Size px = LImage->PixelSize();
  LImage->SetDisplaySize({RoundHalfEven(px.w * scene.screen.twipsPerPixelX),
                          RoundHalfEven(px.h * scene.screen.twipsPerPixelY)});
  if (run.DisplayBitsPerPixel > 8 && !LImage->SetBitsPerPixel(run.DisplayBitsPerPixel))
    return fail();
  if (!scales) return;

  int32_t w = px.w, h = px.h;
  bool resize = false;
  if (factor < 1.0) {
    if (px.w > factor * sw || px.h > factor * sh) {
      int32_t bw = boxW, bh = boxH, iw = px.w, ih = px.h;
      FitInBox(bw, bh, iw, ih, w, h);
      resize = true;
    }
  } else if (px.w > sw || px.h > sh) {
    int32_t bw = sw, bh = sh, iw = px.w, ih = px.h;
    FitInBox(bw, bh, iw, ih, w, h);
    resize = true;
  } else if (settings.EnlargeImage == 1) {
    FillScreen(px.w, px.h, sw, sh, w, h);
    resize = true;
  }
  if (!resize) return;
  LImage->SetAutoRepaint(false);
  const bool ok = LImage->Resize(w, h);
  LImage->SetAutoRepaint(true);
  if (!ok) fail();
}

void Saver::RequestExit() {
  if (data.PassProt == 1 && !run.ExitRequested) {
    dialogs_.OpenPasswordCheck();
    return;
  }
  run.ExitRequested = true;
}

void Saver::OnPointerMove(InputTarget target, double xIn, double yIn) {
  const double x = RoundHalfEven(xIn), y = RoundHalfEven(yIn);
  const bool picture = target == InputTarget::Picture2;
  double& lx = picture ? lastPicX_ : lastFormX_;
  double& ly = picture ? lastPicY_ : lastFormY_;
  if ((lx == 0 && ly == 0) || (picture && PictureMoved)) {
    lx = x;
    ly = y;
    if (picture) PictureMoved = false;
    return;
  }
  if (x == lx && y == ly) return;
  if (data.PassProt == 1 && !run.ExitRequested) {
    dialogs_.OpenPasswordCheck();
    lx = 0;
    ly = 0;
    return;
  }
  run.ExitRequested = true;
}

void Saver::OnShutdownTick() {
  T(1).SetEnabled(false);
  dialogs_.ClosePasswordCheck();
  if (p_.window.IsOpen()) p_.window.Close();
  if (dialogs_.OptionsLoaded()) dialogs_.CloseOptions();
}

void Saver::OnSaverClosing() {
  if (closing_) return;
  closing_ = true;
  int32_t r = p_.desktop.ShowCursor(false);
  while (r >= SavedCursorCount) r = p_.desktop.ShowCursor(false);
  while (r < SavedCursorCount) r = p_.desktop.ShowCursor(true);
  if (BlockedKeys) {
    const std::string blocker = settings.SettingsDir + "riz232.exe";
    if (p_.files.Exists(blocker)) p_.launcher.Start(blocker, {"hUJVGLRV  6"});
  }
  sound->StopSound(true, true);
  for (auto& t : timers)
    if (t) t->SetEnabled(false);
  if (saverMode) {
    p_.desktop.SetInputGrab(false);
    p_.desktop.SetTopmost(false);
  }
}

}  // namespace bf

#include "startup/sequencer.h"

#include "effects/effect_table.h"

namespace bf {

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
    remainder.assign(1, '0');  // not = "0": g++ 12 warns falsely there (-Wrestrict)
    return 0;
  }
  remainder = std::to_string(r - 60000);
  interval = 60000;
  return 0;
}

int16_t RandomEnabledEffect(RandomGenerator& rng, const Settings& settings) {
  const int16_t target = rng.RandomInt(1, settings.EnabledEffectCount);
  int16_t count = 0;
  for (int i = 0; i < EffectCount; ++i) {
    if (settings.EffectTable[size_t(i)].Enabled == -1) ++count;
    if (count == target) return int16_t(i + 1);
  }
  return 2;
}

int16_t EffectVariant(RandomGenerator& rng, int16_t effect) {
  const int16_t r2 = rng.RandomInt(1, 2);
  const int16_t r3 = rng.RandomInt(1, 3);
  return PickVariant(effect, r2, r3);
}

Sequencer::Sequencer(const Settings& settings, RandomGenerator& rng, WindowState& window,
                     Catalogue& catalogue, BackgroundSound& sound, SettingsStore& store,
                     ImageLoader& loader, Effects& effects, Scene& scene, Timer& slideshow,
                     const Timer& floatTick, Platform* platform)
    : settings_(settings), rng_(rng), window_(window), run_(window.run), catalogue_(catalogue),
      sound_(sound), store_(store), loader_(loader), effects_(effects), scene_(scene),
      slideshow_(slideshow), floatTick_(floatTick),
      reports_(platform ? platform->guardReports : nullptr) {
  if (platform) daily_.emplace(*platform, store, catalogue, window.run);
  slideshow_.handler = [this] { OnSlideshowTick(); };
}

Sequencer::FirstImage Sequencer::LoadFirstImage() {
  if (settings_.SeOption == RandomEffect) {
    firstEffect_ = RandomEnabledEffect(rng_, settings_);
    run_.CurrentEffect = firstEffect_;
  } else {
    firstEffect_ = EffectVariant(rng_, settings_.SeOption);
  }
  const std::string name = NextName();
  if (name.empty()) return FirstImage::NoImage;
  loader_.LoadImageForEffect(settings_.ImgDir + name, firstEffect_);
  if (run_.ExitRequested) return FirstImage::LoadFailed;
  CycleSound = sound_.FindSoundForImage(name);
  LoopFlag = store_.ReadLoopFlag(settings_.SettingsDir, name);
  return FirstImage::Loaded;
}

void Sequencer::ShowFirstImage() {
  RevealNext(firstEffect_);
  sound_.PlaySound(CycleSound, LoopFlag);
  int32_t interval = settings_.DelayOption;
  SplitDelay(interval, slideshow_.tag);
  slideshow_.SetInterval(interval);
  slideshow_.SetEnabled(true);
}

void Sequencer::RevealNext(int16_t next) {
  scene_.picture2.visible = false;
  // Hidden, and blank once the reveal starts: the old picture's pixels need not stay
  // while the new one is prepared.
  scene_.picture2.surface.Clear(kBlack);
  effects_.PrepareImageForEffect(next);
  // For the flying and zoom effects Picture1 holds a strip of frames several
  // screens wide, drawn straight onto the window while Picture2 stays hidden:
  // display buffers of that size would only cost memory.
  const bool strip = UsesFrameStrip(next);
  const int32_t w = strip ? 0 : scene_.picture1.width(), h = strip ? 0 : scene_.picture1.height();
  scene_.SetPicture2SizePx(w, h);
  scene_.picture3.Reset(w, h);
  // The window system reports the picture moving under a still pointer.
  window_.PictureMoved = true;
  if (reports_) reports_->PictureMoving();
  scene_.picture2.leftTw = scene_.WidthTw() / 2 - scene_.Picture2WidthTw() / 2;
  scene_.picture2.topTw = scene_.HeightTw() / 2 - scene_.Picture2HeightTw() / 2;
  effects_.RevealTransition(next);
  // A step or whole reveal leaves the picture on Picture2; Picture1 keeps only its
  // size, which the erase halves lay their shapes out on. The timers' effects go on
  // drawing from it.
  if (!RunsOnTimers(next)) scene_.picture1.Reset(scene_.picture1.width(), scene_.picture1.height());
}

void Sequencer::OnSlideshowTick() {
  RefreshDailyWallpaper();
  if (run_.ExitRequested) return;
  int32_t interval = slideshow_.interval();
  std::string tag = slideshow_.tag;
  const int16_t elapsed = NextDelayChunk(DelayTotal, DelayStarted, interval, tag);
  if (interval != slideshow_.interval()) slideshow_.SetInterval(interval);
  slideshow_.tag = tag;
  if (elapsed == 0) return;
  const int16_t se = settings_.SeOption;
  if (RefusedWithOnePicture(se) && catalogue_.ImageCount == 1) return;
  slideshow_.SetEnabled(false);

  int16_t prev = 0, next = 0;
  if (se == RandomEffect) {
    prev = run_.CurrentEffect;
    next = RandomEnabledEffect(rng_, settings_);
    run_.CurrentEffect = next;
  } else {
    next = EffectVariant(rng_, se);
  }
  const std::string name = NextName();
  if (name.empty()) return;
  loader_.LoadImageForEffect(settings_.ImgDir + name, next);
  if (run_.ExitRequested) return;

  const bool allSound = !settings_.AllImagesSound.empty();
  if (allSound && !AllLoopFlagRead) {
    AllLoopFlagRead = true;
    LoopFlag = store_.ReadLoopFlag(settings_.SettingsDir, settings_.AllImagesSound);
  } else if (!allSound) {
    LoopFlag = store_.ReadLoopFlag(settings_.SettingsDir, name);
  }
  // One repeating sound for all images is left alone across changes.
  const bool soundFollows = settings_.AllImagesSound.empty() || LoopFlag == 0;
  if (soundFollows) CycleSound = sound_.FindSoundForImage(name);

  int16_t out = 0;
  if (se != RandomEffect) {
    out = EffectVariant(rng_, se);
  } else if (const int16_t forced = ForcedEraseAfter(prev, floatTick_.enabled())) {
    out = forced;
  } else {
    out = RandomEnabledEffect(rng_, settings_);
    if (!MayBeRandomErase(out)) out = prev;
  }
  effects_.EraseTransition(out);
  if (soundFollows) sound_.StopSound(false, true);
  if (run_.ExitRequested) return;

  RevealNext(next);
  if (soundFollows) sound_.PlaySound(CycleSound, LoopFlag);
  if (run_.ExitRequested) return;
  slideshow_.SetEnabled(true);
}

std::string Sequencer::NextName() {
  std::string name = catalogue_.NextImageName();
  // Told before the load: a slideshow that dies loading this picture is followed by
  // one that starts after it.
  if (reports_ && !name.empty()) reports_->Position(catalogue_.current);
  return name;
}

void Sequencer::RefreshDailyWallpaper() {
  if (daily_) daily_->RefreshDailyWallpaper();
}

}  // namespace bf

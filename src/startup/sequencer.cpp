#include "startup/sequencer.h"

#include "effects/effect_table.h"

namespace bf {

namespace {

constexpr int32_t kChunkMs = 60000;

}  // namespace

DelaySplit SplitDelay(int32_t seconds) {
  const int32_t totalMs = seconds * 1000;
  if (totalMs <= kChunkMs) return {totalMs, std::nullopt};
  return {kChunkMs, LongDelay{totalMs, totalMs - kChunkMs}};
}

DelayTick NextDelayChunk(LongDelay delay) {
  if (delay.leftMs == 0) return {true, kChunkMs, {delay.totalMs, delay.totalMs - kChunkMs}};
  if (delay.leftMs < kChunkMs) return {false, delay.leftMs, {delay.totalMs, 0}};
  return {false, kChunkMs, {delay.totalMs, delay.leftMs - kChunkMs}};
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
  const DelaySplit split = SplitDelay(settings_.DelayOption);
  longDelay_ = split.rest;
  slideshow_.SetInterval(split.firstMs);
  slideshow_.SetEnabled(true);
}

void Sequencer::RevealNext(int16_t next) {
  scene_.shownPicture.visible = false;
  // Hidden, and blank once the reveal starts: the old picture's pixels need not stay
  // while the new one is prepared.
  scene_.shownPicture.surface.Clear(kBlack);
  effects_.PrepareImageForEffect(next);
  // The flying and zoom effects draw their frames straight onto the window while the
  // shown picture stays hidden: display buffers would only cost memory.
  const bool strip = UsesFrameStrip(next);
  const int32_t w = strip ? 0 : scene_.nextPicture.width(), h = strip ? 0 : scene_.nextPicture.height();
  scene_.SetShownSizePx(w, h);
  scene_.blankPicture.Reset(w, h);
  // The pointer's place in the picture changes without the user: the first report over
  // it once it shows (the window makes one where the pointer stands) only records.
  window_.PictureMoved = true;
  ++scene_.shownPicture.placings;
  if (reports_) reports_->PictureMoving();
  scene_.shownPicture.leftTw = scene_.WidthTw() / 2 - scene_.ShownWidthTw() / 2;
  scene_.shownPicture.topTw = scene_.HeightTw() / 2 - scene_.ShownHeightTw() / 2;
  effects_.RevealTransition(next);
  // A step or whole reveal leaves the picture on the shown picture; the next picture keeps
  // only its size, which the erase halves lay their shapes out on. The timers' effects go
  // on drawing from it.
  if (!RunsOnTimers(next)) scene_.nextPicture.Reset(scene_.nextPicture.width(), scene_.nextPicture.height());
}

void Sequencer::OnSlideshowTick() {
  RefreshDailyWallpaper();
  if (run_.ExitRequested) return;
  if (longDelay_) {
    const DelayTick tick = NextDelayChunk(*longDelay_);
    longDelay_ = tick.after;
    if (tick.intervalMs != slideshow_.interval()) slideshow_.SetInterval(tick.intervalMs);
    if (!tick.elapsed) return;
  }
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
  // Once per run: the other monitors' slideshows leave it to the primary's.
  if (reports_ && reports_->Monitor() > 0) return;
  if (daily_) daily_->RefreshDailyWallpaper();
}

}  // namespace bf

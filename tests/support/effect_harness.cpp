#include "support/effect_harness.h"

#include <random>

namespace bf::test {

EffectHarness::EffectHarness(int32_t screenW, int32_t screenH)
    : timers(host.pump.timers()) {
  host.desktop.screen.widthPx = screenW;
  host.desktop.screen.heightPx = screenH;
  scene.Init(host.desktop.screen);
  rng.SeedRandom("01-02-200312:34:56");
  limage = host.imaging.Create();
  limage2 = host.imaging.Create();
  auto gen = std::make_shared<std::mt19937>(12345);
  uniform = [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
  fx = std::make_unique<Effects>(EffectContext{
      scene, host.clock, host.pump, host.messages, rng, [this] { return uniform(); }, settings,
      exitRequested, imageCount, growthPercent, depthDivisor, *limage, *limage2, timers.floatTick,
      timers.flyingTick, timers.cornerZoomIn, timers.cornerZoomOut, timers.zoomIn, timers.zoomOut});
}

void EffectHarness::SetPicture(int32_t w, int32_t h, uint32_t seed) {
  const std::string path = host.dir.path() + "picture-" + std::to_string(seed) + ".bmp";
  FakeImageFile& f = host.imaging.Add(path, w, h, seed);
  picture_ = f.pixels;
  limage->Load(path);
  fx->PrepareImageForEffect(1);
  // The next picture took it over; the loaded image holds it again for a test that prepares
  // the frame strip of another effect next, as a new load would.
  limage->Load(path);
  scene.shownPicture.visible = false;
  scene.SetShownSizePx(scene.nextPicture.width(), scene.nextPicture.height());
  scene.blankPicture.Reset(scene.nextPicture.width(), scene.nextPicture.height());
  scene.shownPicture.leftTw = scene.WidthTw() / 2 - scene.ShownWidthTw() / 2;
  scene.shownPicture.topTw = scene.HeightTw() / 2 - scene.ShownHeightTw() / 2;
}

void EffectHarness::ExitAfterCopies(int64_t n) {
  const int64_t target = fx->copies + n;
  host.pump.onYield = [this, target] {
    if (fx->copies >= target) exitRequested = true;
  };
}

int64_t EffectHarness::TimeHalf(int16_t effect, bool reveal) {
  if (!reveal) fx->RevealTransition(1);
  const int64_t t0 = host.clock.NowMicros();
  reveal ? fx->RevealTransition(effect) : fx->EraseTransition(effect);
  return host.clock.NowMicros() - t0;
}

}  // namespace bf::test

// Presents per second while an effect changes the real window, and the cost of the
// slideshow while nothing moves. Run under an X server (scripts/bench_saver.sh starts
// Xvfb at 1920x1080); prints figures, asserts nothing.
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "effects/effects.h"
#include "platform/qt/qt_platform.h"
#include "startup/window_timers.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The saver window's parts the effects work on, over the real host.
struct EffectRig {
  explicit EffectRig(bf::Platform& p)
      : timers(p.pump.timers()),
        limage(p.imaging.Create()),
        limage2(p.imaging.Create()),
        effects(bf::EffectContext{scene, p.clock, p.pump, p.messages, rng,
                                  [&u = p.uniform] { return u.Uniform(); }, settings,
                                  exitRequested, imageCount, growthPercent, depthDivisor,
                                  *limage, *limage2, timers.T(4), timers.T(5), timers.T(7),
                                  timers.T(8), timers.T(9), timers.T(10)}) {}
  bf::Scene scene;
  bf::Settings settings;
  bf::RandomGenerator rng;
  bool exitRequested = false;
  int16_t imageCount = 2, growthPercent = 2, depthDivisor = 150;
  bf::WindowTimers timers;
  std::unique_ptr<bf::ImageInstance> limage, limage2;
  bf::Effects effects;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  bf::qt::QtPlatform host;
  auto& pump = host.pump;
  auto& window = host.window;
  EffectRig rig(host.platform);
  rig.settings.DelayFactor = 5;
  bf::Scene& scene = rig.scene;
  scene.Init(host.desktop.Screen());
  std::printf("screen %dx%d\n", scene.screen.widthPx, scene.screen.heightPx);
  window.Open(scene, {});
  for (int i = 0; i < 20; ++i) pump.Yield();

  // A full-screen picture with some structure.
  const int w = scene.screen.widthPx, h = scene.screen.heightPx;
  scene.picture1.Reset(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      scene.picture1.MutableRow(y)[x] = 0xFF000000u | uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40);
  scene.SetPicture2SizePx(w, h);
  scene.picture3.Reset(w, h);

  {
    bf::qt::SaverWidget* widget = window.widget();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) {
      scene.form1.Fill(scene.form1.bounds(), i % 2 ? bf::kBlack : 0xFF336699u);
      widget->Present(true);
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("full-screen present: %.1f ms each\n", secs * 1000 / 60);
  }
  std::printf("%-8s %-7s %8s %9s %10s\n", "effect", "half", "seconds", "presents", "per second");
  for (int effect : {5, 3, 2, 10, 24, 17}) {
    for (int half = 0; half < 2; ++half) {
      bf::qt::SaverWidget* widget = window.widget();
      const int64_t before = widget->presents, deferredBefore = widget->deferred;
      const int64_t yieldsBefore = pump.yields;
      const auto t0 = std::chrono::steady_clock::now();
      if (half == 0) rig.effects.RevealTransition(int16_t(effect));
      else rig.effects.EraseTransition(int16_t(effect));
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const int64_t n = widget->presents - before;
      std::printf("%-8d %-7s %8.2f %9lld %10.1f   (%lld yields, %lld deferred)\n", effect,
                  half == 0 ? "reveal" : "erase", secs, static_cast<long long>(n), n / secs,
                  static_cast<long long>(pump.yields - yieldsBefore), static_cast<long long>(widget->deferred - deferredBefore));
    }
  }

  // Nothing moves: the saver waits in the event loop until its next timer.
  rig.effects.RevealTransition(1);
  pump.Yield();
  bf::Timer wakeUp(pump.timers(), "bench", 10000);
  bool done = false;
  wakeUp.handler = [&] { done = true; };
  wakeUp.SetEnabled(true);
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  while (!done) pump.WaitForEvents();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("still picture: %.3f s of CPU in %.1f s of wall time = %.3f%% of one core\n",
              CpuSeconds() - cpu0, wall, 100.0 * (CpuSeconds() - cpu0) / wall);
  window.Close();
  return 0;
}

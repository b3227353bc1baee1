// Presents per second while an effect changes the real window, and the cost of the
// slideshow while nothing moves. Run under an X server (scripts/bench_saver.sh starts
// Xvfb at 1920x1080); prints figures, asserts nothing.
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "dialogs/saver_dialogs.h"
#include "platform/qt/qt_platform.h"
#include "startup/saver.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  bf::qt::QtPlatform host;
  auto& pump = host.pump;
  auto& window = host.window;
  bf::SaverDialogs dialogs;  // none is opened here
  bf::Saver saver(host.platform, dialogs, "/s", "present-bench");
  saver.settings.DelayFactor = 5;
  bf::Scene& scene = saver.scene;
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
      if (half == 0) saver.effects->RevealTransition(int16_t(effect));
      else saver.effects->EraseTransition(int16_t(effect));
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const int64_t n = widget->presents - before;
      std::printf("%-8d %-7s %8.2f %9lld %10.1f   (%lld yields, %lld deferred)\n", effect,
                  half == 0 ? "reveal" : "erase", secs, static_cast<long long>(n), n / secs,
                  static_cast<long long>(pump.yields - yieldsBefore), static_cast<long long>(widget->deferred - deferredBefore));
    }
  }

  // Nothing moves: the saver waits in the event loop until its next timer.
  saver.effects->RevealTransition(1);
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

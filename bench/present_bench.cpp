// The effects in the real window, on whatever X server $DISPLAY names (scripts/bench.sh
// starts Xvfb at each size): how long each step half lasts at the screen's size with
// its drawing and presenting, and how many presents per second each effect family
// makes. Prints one line per measurement; asserts nothing.
//
//   present_bench steps [DELAYFACTOR] [EFFECT...]   every step half: wall seconds, presents
//   present_bench family PHOTO SECONDS EFFECT...    a continuous effect with a real photo:
//                                                   its timers' ticks and the presents
//
// Output lines: "half EFFECT reveal|erase SECONDS PRESENTS PACED_S SHOWN_S MAXGAP_MS"
// (wall seconds of the call, presents, the seconds its pacing asked for, the seconds
// to its last present, the longest wait between presents) and
// "family EFFECT SECONDS PRESENTS INTERVAL_MS TICKS SPANS TICKING_S TICKING_PRESENTS"
// (the whole run; the timers' interval; their ticks; the runs of ticks and the
// seconds while they ticked:
// from each run of ticks' first to its last, a pause of three intervals or more
// between two ticks ending a run; the presents made meanwhile).
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "effects/effects.h"
#include "qt/saver/qt_platform.h"
#include "startup/image_loader.h"
#include "lock/run_state.h"
#include "startup/window_timers.h"

namespace {

using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point t0) {
  return std::chrono::duration<double>(Steady::now() - t0).count();
}

// The saver window's parts the effects work on, over the real host.
struct EffectRig {
  explicit EffectRig(bf::Platform& p)
      : timers(p.pump.timers()),
        limage(p.imaging.Create()),
        limage2(p.imaging.Create()),
        effects(bf::EffectContext{scene, p.clock, p.pump, p.messages, rng,
                                  [&u = p.uniform] { return u.Uniform(); }, settings,
                                  run.ExitRequested, imageCount, growthPercent, depthDivisor,
                                  *limage, *limage2, timers.floatTick, timers.flyingTick,
                                  timers.cornerZoomIn, timers.cornerZoomOut, timers.zoomIn,
                                  timers.zoomOut}) {}
  bf::Scene scene;
  bf::Settings settings;
  bf::RandomGenerator rng;
  bf::RunState run;
  int16_t imageCount = 2, growthPercent = 2, depthDivisor = 150;
  bf::WindowTimers timers;
  std::unique_ptr<bf::ImageInstance> limage, limage2;
  bf::Effects effects;
};

// As the sequencer shows the next picture: the shown picture and the blank picture at its
// size, centred.
void Reveal(EffectRig& rig, int16_t effect) {
  bf::Scene& scene = rig.scene;
  scene.shownPicture.visible = false;
  rig.effects.PrepareImageForEffect(effect);
  const bool strip = bf::UsesFrameStrip(effect);
  const int32_t w = strip ? 0 : scene.nextPicture.width(), h = strip ? 0 : scene.nextPicture.height();
  scene.SetShownSizePx(w, h);
  scene.blankPicture.Reset(w, h);
  scene.shownPicture.leftTw = scene.WidthTw() / 2 - scene.ShownWidthTw() / 2;
  scene.shownPicture.topTw = scene.HeightTw() / 2 - scene.ShownHeightTw() / 2;
  rig.effects.RevealTransition(effect);
}

// Runs the event loop for a while, as the saver waits between changes.
void RunFor(bf::qt::QtPlatform& host, double seconds) {
  bf::Timer wakeUp(host.pump.timers(), "bench", int32_t(seconds * 1000));
  bool done = false;
  wakeUp.handler = [&] { done = true; };
  wakeUp.SetEnabled(true);
  while (!done) host.pump.WaitForEvents();
  wakeUp.SetEnabled(false);
}

int Steps(bf::qt::QtPlatform& host, EffectRig& rig, int argc, char** argv) {
  rig.settings.DelayFactor = int16_t(argc > 2 ? std::atoi(argv[2]) : 5);
  std::vector<int16_t> effects;
  for (int i = 3; i < argc; ++i) effects.push_back(int16_t(std::atoi(argv[i])));
  if (effects.empty())
    for (const bf::EffectRow& row : bf::EffectRows())
      if (row.family == bf::Family::Steps) effects.push_back(row.number);
  bf::Scene& scene = rig.scene;
  // A full-screen picture with some structure, as the loader leaves it in the loaded
  // image's place: straight in the next picture (PrepareImageForEffect is not asked for).
  const int w = scene.screen.widthPx, h = scene.screen.heightPx;
  scene.nextPicture.Reset(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      scene.nextPicture.MutableRow(y)[x] =
          0xFF000000u | uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x ^ y) & 0x3F));
  scene.SetShownSizePx(w, h);
  scene.blankPicture.Reset(w, h);
  bf::qt::SaverWidget* widget = host.window.widget();
  std::vector<double> shown;  // seconds since the half began, at each present
  Steady::time_point t0;
  widget->onPresent = [&] { shown.push_back(SecondsSince(t0)); };
  for (int16_t effect : effects)
    for (bool reveal : {true, false}) {
      RunFor(host, 0.1);
      const int64_t before = widget->presents;
      const double paced0 = rig.effects.pacedMicros;
      shown.clear();
      t0 = Steady::now();
      reveal ? rig.effects.RevealTransition(effect) : rig.effects.EraseTransition(effect);
      // The last change on screen: what the half drew is shown by the next present.
      while (widget->Present()) host.pump.Yield();
      const double secs = SecondsSince(t0);
      // On screen: from the half's start to its last present; the longest wait between
      // two presents (or before the first) while it ran.
      double gap = 0, last = 0;
      for (double s : shown) {
        gap = std::max(gap, s - last);
        last = s;
      }
      std::printf("half %d %s %.3f %lld %.3f %.3f %.1f\n", effect, reveal ? "reveal" : "erase", secs,
                  static_cast<long long>(widget->presents - before),
                  (rig.effects.pacedMicros - paced0) / 1e6, last, gap * 1000);
      std::fflush(stdout);
    }
  widget->onPresent = nullptr;
  return 0;
}

int Family(bf::qt::QtPlatform& host, EffectRig& rig, int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string photo = argv[2];
  const double seconds = std::atof(argv[3]);
  rig.settings.DelayFactor = 5;
  bf::ImageLoader loader(*rig.limage, host.pump, host.messages, rig.settings, rig.run,
                         rig.scene.screen);
  bf::qt::SaverWidget* widget = host.window.widget();
  for (int i = 4; i < argc; ++i) {
    const int16_t effect = int16_t(std::atoi(argv[i]));
    loader.LoadImageForEffect(photo, effect);
    if (rig.run.ExitRequested) {
      std::fprintf(stderr, "cannot load %s\n", photo.c_str());
      return 1;
    }
    rig.effects.ZoomFramesReady = 0;
    const int64_t before = widget->presents;
    const auto t0 = Steady::now();
    // Every tick and every present, in seconds since the start.
    std::vector<double> ticks, presents;
    const auto timers = rig.effects.TimersOf(bf::EffectInfo(effect).family);
    std::vector<std::function<void()>> saved;
    for (bf::Timer* t : timers) {
      if (!t) continue;
      saved.push_back(t->handler);
      t->handler = [inner = t->handler, &ticks, t0] {
        ticks.push_back(SecondsSince(t0));
        inner();
      };
    }
    widget->onPresent = [&presents, t0] { presents.push_back(SecondsSince(t0)); };
    Reveal(rig, effect);
    RunFor(host, seconds);
    rig.effects.EraseTransition(effect);
    const double secs = SecondsSince(t0);
    widget->onPresent = nullptr;
    size_t k = 0;
    int32_t interval = 0;  // some reveals give it: read after the run
    for (bf::Timer* t : timers)
      if (t) {
        t->handler = saved[k++];
        interval = t->interval();
      }
    // The spans while the timers ticked, and the presents within them (up to one
    // interval after a span's last tick, which that tick's drawing reaches).
    double ticking = 0;
    int64_t inSpans = 0, spans = 0;
    const double pause = 3.0 * interval / 1000;
    for (size_t a = 0; a < ticks.size();) {
      size_t b = a;
      while (b + 1 < ticks.size() && ticks[b + 1] - ticks[b] < pause) ++b;
      ticking += ticks[b] - ticks[a];
      const double from = ticks[a], to = ticks[b] + interval / 1000.0;
      inSpans += std::count_if(presents.begin(), presents.end(),
                               [&](double p) { return p >= from && p < to; });
      a = b + 1;
      ++spans;
    }
    std::printf("family %d %.3f %lld %d %zu %lld %.3f %lld\n", effect, secs,
                static_cast<long long>(widget->presents - before), interval, ticks.size(),
                static_cast<long long>(spans), ticking, static_cast<long long>(inSpans));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bf::qt::QtPlatform host;
  EffectRig rig(host.platform);
  rig.scene.Init(host.desktop.Screen());
  host.window.Open(rig.scene, {});
  RunFor(host, 0.5);
  const std::string mode = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (mode == "steps") rc = Steps(host, rig, argc, argv);
  else if (mode == "family") rc = Family(host, rig, argc, argv);
  else std::fprintf(stderr, "usage: present_bench steps|family ...\n");
  host.window.Close();
  return rc;
}

// Drawing cost of the continuous effects: the worst and mean wall time of one tick
// of Float (9), Multiple Float (15), Float Fill (16), Flying Images (13, 14), Zoom
// (21) and the corner zooms (22, 23), against the tick interval, and the time to
// build the flying and zoom frame strips for one photo, at 1920x1080 and 3840x2160.
//
// The pictures go through the real imaging component (Qt), loaded from a generated
// JPEG the way the saver loads them. The timers run on a virtual clock, so the
// figures are drawing alone: no pacing sleeps, no presenting, no other handlers.
// Prints a table; asserts nothing.
//
//   continuous_effects_bench [--size WxH]... [--photo WxH]...
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/continuous_effects.h"
#include "effects/effect_table.h"
#include "effects/effects.h"
#include "platform/geometry.h"
#include "qt/imaging/qt_imaging.h"
#include "startup/window_timers.h"

namespace {

using namespace bf;
using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

// Virtual time: advances only when something waits for the next timer or sleeps.
class BenchClock : public Clock {
 public:
  int64_t NowMicros() override { return now_; }
  void SleepMicros(int64_t us) override { now_ += std::max<int64_t>(0, us); }
  std::string DateText() override { return "01-02-2003"; }
  std::string TimeText() override { return "12:34:56"; }
  void AdvanceTo(int64_t us) { now_ = std::max(now_, us); }

 private:
  int64_t now_ = 1'000'000;
};

struct Done {};

// Runs due timers; waiting jumps to the next due one.
class BenchPump : public EventPump {
 public:
  explicit BenchPump(BenchClock& clock) : clock_(clock), timers_(clock) {}
  void Yield() override { timers_.RunDue(); }
  void WaitForEvents() override {
    if (timers_.RunDue()) return;
    auto next = timers_.NextDue();
    if (!next || *next > deadlineMs) throw Done{};
    clock_.AdvanceTo(*next * 1000);
    timers_.RunDue();
  }
  void Post(std::function<void()>) override {}
  void SleepPresenting(int64_t until) override { clock_.SleepMicros(until - clock_.NowMicros()); }
  TimerSet& timers() override { return timers_; }
  int64_t deadlineMs = 0;

 private:
  BenchClock& clock_;
  TimerSet timers_;
};

class NoMessages : public Messages {
 public:
  MsgAnswer Show(const std::string& text, const std::string&, MsgButtons, MsgIcon) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return MsgAnswer::Ok;
  }
};

// Worst and mean wall time of a timer's ticks.
struct TickStats {
  int64_t ticks = 0;
  double worst = 0, total = 0;
  void Add(double ms) {
    ++ticks;
    worst = std::max(worst, ms);
    total += ms;
  }
  double mean() const { return ticks ? total / double(ticks) : 0; }
};

// A saver window's worth of effect state on the real imaging component.
struct Rig {
  Rig(int32_t w, int32_t h, const std::string& photo)
      : pump(clock),
        imaging({15, 15}),
        timers(pump.timers()) {
    scene.Init(ScreenInfo{w, h, 15, 15, 24});
    rng.SeedRandom("01-02-200312:34:56");
    limage = imaging.Create();
    limage2 = imaging.Create();
    original = imaging.Create();
    auto gen = std::make_shared<std::mt19937>(12345);
    fx = std::make_unique<Effects>(
        EffectContext{scene, clock, pump, messages, rng,
                      [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); },
                      settings, exitRequested, imageCount, growthPercent, depthDivisor, *limage,
                      *limage2, timers.floatTick, timers.flyingTick, timers.cornerZoomIn,
                      timers.cornerZoomOut, timers.zoomIn, timers.zoomOut});
    fx->SetTickIntervals();
    original->SetDecodeHint({});
    if (!original->Load(photo)) {
      std::fprintf(stderr, "cannot load %s\n", photo.c_str());
      std::exit(1);
    }
    const Size px = original->PixelSize();
    original->SetDisplaySize({px.w * 15, px.h * 15});
    original->SetBitsPerPixel(24);
  }

  // The photo as the loader leaves it for the effect: whole for the effects that
  // scale for themselves, fitted into a half or a quarter of the screen for Float.
  void Load(int16_t effect) {
    limage->CopyFrom(*original);
    const double f = LoadFactor(effect);
    if (!LoadScales(effect) || f >= 1) return;
    const Size px = limage->PixelSize();
    const Size box{RoundHalfEven(f * scene.screen.widthPx), RoundHalfEven(f * scene.screen.heightPx)};
    const Size fitted = FitInBox(box, px);
    limage->Resize(fitted.w, fitted.h);
  }
  void Prepare(int16_t effect) {
    fx->PrepareImageForEffect(effect);
    scene.SetShownSizePx(scene.nextPicture.width(), scene.nextPicture.height());
    scene.blankPicture.Reset(scene.nextPicture.width(), scene.nextPicture.height());
  }
  void Measure(Timer& t, TickStats& stats) {
    auto inner = t.handler;
    t.handler = [inner, &stats] {
      const auto t0 = Steady::now();
      inner();
      stats.Add(MsSince(t0));
    };
  }
  // Runs the timers for this much virtual time.
  void RunFor(int64_t ms) {
    pump.deadlineMs = clock.NowMs() + ms;
    try {
      for (;;) pump.WaitForEvents();
    } catch (const Done&) {
    }
  }

  BenchClock clock;
  BenchPump pump;
  NoMessages messages;
  qt::QtImaging imaging;
  Scene scene;
  Settings settings;
  RandomGenerator rng;
  bool exitRequested = false;
  int16_t imageCount = 2, growthPercent = 2, depthDivisor = 150;
  std::unique_ptr<ImageInstance> limage, limage2, original;
  WindowTimers timers;
  std::unique_ptr<Effects> fx;
};

// A photo-like JPEG: smooth gradients with fine noise, so the resampler has work.
std::string WritePhoto(const QString& dir, int32_t w, int32_t h) {
  QImage img(w, h, QImage::Format_RGB32);
  std::mt19937 gen(7);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const int n = int(gen() & 31);
      row[x] = qRgb((x * 200 / w + n) & 255, (y * 200 / h + n) & 255,
                    ((x + y) * 100 / (w + h) + n) & 255);
    }
  }
  const std::string path = (dir + QString("/photo-%1x%2.jpg").arg(w).arg(h)).toStdString();
  img.save(QString::fromStdString(path), "JPEG", 90);
  return path;
}

// The first effect of each family that has the trait.
std::vector<int16_t> OnePerFamily(bool (*trait)(int16_t)) {
  std::vector<int16_t> out;
  std::vector<Family> seen;
  for (const EffectRow& row : EffectRows())
    if (trait(row.number) && std::find(seen.begin(), seen.end(), row.family) == seen.end()) {
      seen.push_back(row.family);
      out.push_back(row.number);
    }
  return out;
}

bool ParseSize(const char* s, int32_t& w, int32_t& h) {
  return std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<Size> sizes, photos;
  for (int i = 1; i + 1 < argc; i += 2) {
    int32_t w = 0, h = 0;
    if (!ParseSize(argv[i + 1], w, h)) continue;
    if (!std::strcmp(argv[i], "--size")) sizes.push_back({w, h});
    if (!std::strcmp(argv[i], "--photo")) photos.push_back({w, h});
  }
  if (sizes.empty()) sizes = {{1920, 1080}, {3840, 2160}};
  if (photos.empty()) photos = {{4000, 3000}};

  QTemporaryDir dir;
  std::vector<std::string> files;
  for (const Size& p : photos) files.push_back(WritePhoto(dir.path(), p.w, p.h));

  std::printf("Frame strips (real imaging component, DelayFactor 5)\n");
  std::printf("%-10s %-10s %8s %12s %12s %12s\n", "screen", "photo", "effect", "build ms",
              "strip px", "strip MB");
  for (const Size& s : sizes)
    for (size_t p = 0; p < files.size(); ++p) {
      Rig rig(s.w, s.h, files[p]);
      for (int16_t e : OnePerFamily(UsesFrameStrip)) {
        rig.Load(e);
        const auto t0 = Steady::now();
        rig.Prepare(e);
        const double ms = MsSince(t0);
        const Surface& st = rig.scene.nextPicture;
        std::printf("%4dx%-5d %4dx%-5d %8d %12.1f %6dx%-5d %12.1f\n", s.w, s.h, photos[p].w,
                    photos[p].h, e, ms, st.width(), st.height(),
                    double(st.width()) * st.height() * 4 / (1 << 20));
      }
    }

  std::printf("\nTicks (drawing only; interval is the tick's pace)\n");
  std::printf("%-10s %6s %8s %8s %10s %10s\n", "screen", "effect", "ticks", "every ms", "worst ms",
              "mean ms");
  for (const Size& s : sizes) {
    Rig rig(s.w, s.h, files[0]);
    for (const EffectRow& row : EffectRows()) {
      if (!RunsOnTimers(row.number)) continue;
      const int16_t e = row.number;
      const Family family = row.family;
      TickStats stats;
      const std::array<Timer*, 2> timers = rig.fx->TimersOf(family);
      std::vector<std::function<void()>> saved;
      for (Timer* t : timers)
        if (t) {
          saved.push_back(t->handler);
          rig.Measure(*t, stats);
        }
      rig.Load(e);
      rig.Prepare(e);
      rig.fx->RevealTransition(e);
      const int32_t every = timers[0]->interval();
      if (family == Family::Zoom || family == Family::CornerZoom) {
        rig.pump.deadlineMs = INT64_MAX / 4;  // the erase half waits on the pump too
        while (timers[0]->enabled()) rig.pump.WaitForEvents();
      } else {
        rig.RunFor(family == Family::Flying ? 20000 : 10000);
      }
      rig.fx->EraseTransition(e);
      size_t k = 0;
      for (Timer* t : timers)
        if (t) t->handler = saved[k++];
      std::printf("%4dx%-5d %6d %8lld %8d %10.2f %10.3f\n", s.w, s.h, e, (long long)stats.ticks,
                  every, stats.worst, stats.mean());
    }
  }
  return 0;
}

// Wall time of every step-effect half against its paced (nominal) time, for a
// full-screen picture at 1280x720, 1920x1080 and 3840x2160 and DelayFactor 1, 5
// and 10. Each half runs twice with the same draws: once on a virtual clock that
// only advances by what the pacing sleeps (the nominal time), once on the real
// clock with real sleeping and a pump whose Yield does nothing (the wall time).
// A ratio near 1 means drawing costs next to nothing beside the pacing. The nominal
// times are the ones step_pacing_test holds in bands.
// Prints a table; asserts nothing.
//
//   step_effects_bench [--size WxH]... [--df N]... [--effect N]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "effects/effect_table.h"
#include "effects/effects.h"
#include "startup/window_timers.h"
#include "support/virtual_host.h"

namespace {

using namespace bf;

class RealClock : public Clock {
 public:
  int64_t NowMicros() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMicros(int64_t us) override {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
  std::string DateText() override { return "01-02-2003"; }
  std::string TimeText() override { return "12:34:56"; }
};

// Nothing to process: the effect runs alone.
class IdlePump : public EventPump {
 public:
  explicit IdlePump(Clock& clock) : clock_(clock), timers_(clock) {}
  void Yield() override {}
  void SleepPresenting(int64_t until) override { clock_.SleepMicros(until - clock_.NowMicros()); }
  void WaitForEvents() override {}
  void Post(std::function<void()>) override {}
  TimerSet& timers() override { return timers_; }

 private:
  Clock& clock_;
  TimerSet timers_;
};

class NoMessages : public Messages {
 public:
  MsgAnswer Show(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    return MsgAnswer::Ok;
  }
};

// The step effects never touch the imaging instances.
class NoImage : public ImageInstance {
 public:
  void SetDecodeHint(Size) override {}
  bool Load(const std::string&, std::string*) override { return false; }
  bool HasImage() const override { return false; }
  Size PixelSize() const override { return {}; }
  Size DisplaySize() const override { return {}; }
  void SetDisplaySize(Size) override {}
  int32_t BitsPerPixel() const override { return 24; }
  bool SetBitsPerPixel(int32_t) override { return true; }
  bool Resize(int32_t, int32_t, std::string*) override { return false; }
  bool AutoRepaint() const override { return false; }
  void SetAutoRepaint(bool) override {}
  bool SaveBmp(const std::string&, int32_t) override { return false; }
  void HandOver(Surface&) const override {}
  void HandOverAt(Surface&, Point) const override {}
  void Release() override {}
  void CopyFrom(const ImageInstance&) override {}
};

// One saver window's worth of effect state over a given clock.
struct Rig {
  Rig(Clock& clock, int32_t w, int32_t h, int16_t df)
      : pump(clock),
        timers(pump.timers()) {
    settings.DelayFactor = df;
    scene.Init(ScreenInfo{w, h, 15, 15, 24});
    rng.SeedRandom("01-02-200312:34:56");
    auto gen = std::make_shared<std::mt19937>(12345);
    fx = std::make_unique<Effects>(EffectContext{
        scene, clock, pump, messages, rng,
        [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); }, settings,
        exitRequested, imageCount, growthPercent, depthDivisor, limage, limage2,
        timers.floatTick, timers.flyingTick, timers.cornerZoomIn, timers.cornerZoomOut,
        timers.zoomIn, timers.zoomOut});
    fx->SetTickIntervals();
    // A full-screen picture, placed as the sequencer places it.
    scene.nextPicture.Reset(w, h);
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = scene.nextPicture.MutableRow(y);
      for (int32_t x = 0; x < w; ++x)
        row[x] = 0xFF000000u | uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40);
    }
    scene.SetShownSizePx(w, h);
    scene.blankPicture.Reset(w, h);
    scene.shownPicture.leftTw = scene.WidthTw() / 2 - scene.ShownWidthTw() / 2;
    scene.shownPicture.topTw = scene.HeightTw() / 2 - scene.ShownHeightTw() / 2;
  }

  IdlePump pump;
  NoMessages messages;
  Scene scene;
  Settings settings;
  RandomGenerator rng;
  bool exitRequested = false;
  int16_t imageCount = 2, growthPercent = 2, depthDivisor = 150;
  NoImage limage, limage2;
  WindowTimers timers;
  std::unique_ptr<Effects> fx;
};

struct Measure {
  double seconds;
  int64_t copies;
};

// Runs one half; the erase half first shows the picture at once.
Measure RunHalf(Clock& clock, int32_t w, int32_t h, int16_t df, int16_t effect, bool reveal) {
  Rig rig(clock, w, h, df);
  if (!reveal) rig.fx->RevealTransition(1);
  const int64_t copies = rig.fx->copies;
  const int64_t t0 = clock.NowMicros();
  reveal ? rig.fx->RevealTransition(effect) : rig.fx->EraseTransition(effect);
  return {double(clock.NowMicros() - t0) / 1e6, rig.fx->copies - copies};
}

const char* Name(int16_t effect, bool reveal) {
  const EffectRow& row = EffectInfo(effect);
  return reveal ? row.reveal.routine : row.erase.routine;
}

struct Screen {
  int32_t w, h;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Screen> screens;
  std::vector<int16_t> factors, effects;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size")) {
      Screen s{};
      if (std::sscanf(argv[i + 1], "%dx%d", &s.w, &s.h) == 2) screens.push_back(s);
    } else if (!std::strcmp(argv[i], "--df")) {
      factors.push_back(int16_t(std::atoi(argv[i + 1])));
    } else if (!std::strcmp(argv[i], "--effect")) {
      effects.push_back(int16_t(std::atoi(argv[i + 1])));
    }
  }
  if (screens.empty()) screens = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  if (factors.empty()) factors = {1, 5, 10};
  if (effects.empty())
    for (const EffectRow& row : EffectRows())
      if (row.family == Family::Steps) effects.push_back(row.number);

  std::printf("%-11s %3s %3s %-7s %-19s %9s %10s %10s %7s\n", "screen", "df", "eff", "half",
              "routine", "copies", "nominal_s", "wall_s", "ratio");
  for (const Screen& s : screens)
    for (int16_t df : factors) {
      double lo = 1e9, hi = 0, worst = 0;
      for (int16_t e : effects)
        for (bool reveal : {true, false}) {
          test::VirtualClock virtualClock;
          const Measure nominal = RunHalf(virtualClock, s.w, s.h, df, e, reveal);
          RealClock realClock;
          const Measure wall = RunHalf(realClock, s.w, s.h, df, e, reveal);
          const double ratio = nominal.seconds > 0 ? wall.seconds / nominal.seconds : 0;
          lo = std::min(lo, wall.seconds);
          hi = std::max(hi, wall.seconds);
          worst = std::max(worst, ratio);
          std::printf("%5dx%-5d %3d %3d %-7s %-19s %9lld %10.3f %10.3f %7.3f\n", s.w, s.h, df, e,
                      reveal ? "reveal" : "erase", Name(e, reveal), (long long)wall.copies,
                      nominal.seconds, wall.seconds, ratio);
          std::fflush(stdout);
        }
      std::printf("%5dx%-5d %3d  all halves: wall %.3f to %.3f s, worst ratio %.3f\n\n", s.w,
                  s.h, df, lo, hi, worst);
    }
  return 0;
}

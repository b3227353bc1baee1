// How long the step halves last in wall time, on the virtual clock: every step
// effect, both halves, full-screen pictures, at DelayFactor 1, 5 and 10, from a
// 1280 x 720 screen to a 4K one. The bands are what the pacing constants
// (effects/pacing.h) are tuned to; step_effects_bench prints the figures and
// compares them with real sleeping.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "effects/pacing.h"
#include "support/effect_harness.h"
#include "support/pixels.h"

namespace bf::test {
namespace {

// Seconds a half may take at a DelayFactor.
struct Band {
  int16_t delayFactor;
  double lo, hi;
};

// A full-screen picture on a screen of w x h, and the bands at DelayFactor 1, 5 and
// 10 (ascending). At 5 the halves of a large screen take half a second to a few
// seconds; a smaller screen runs the short ones (spiral, diagonal, blinds, row
// curtains) faster. At 1 the long-pause curtains pass in a few hundredths of a
// second; at 10 Raindrops runs for a quarter of a minute. Screens larger than
// 1920 x 1080 hold its bands. One line per size.
struct Screen {
  int32_t w, h;
  Band bands[3];
};

constexpr Band k1080Bands[3] = {{1, 0.025, 2.5}, {5, 0.5, 4.0}, {10, 1.1, 20.0}};

const Screen kScreens[] = {
    {1280, 720, {{1, 0.015, 1.5}, {5, 0.2, 4.0}, {10, 0.7, 20.0}}},
    {1920, 1080, {k1080Bands[0], k1080Bands[1], k1080Bands[2]}},
    {2560, 1440, {k1080Bands[0], k1080Bands[1], k1080Bands[2]}},
    {3840, 2160, {k1080Bands[0], k1080Bands[1], k1080Bands[2]}},
};

// Seconds one half of a full-screen picture takes.
double HalfSeconds(int32_t w, int32_t h, int16_t effect, bool reveal, int16_t delayFactor,
                   double pixelRatio = 1) {
  EffectHarness fx(w, h);
  fx.scene.screen.pixelRatio = pixelRatio;
  fx.settings.DelayFactor = delayFactor;
  fx.SetPicture(w, h);
  return double(fx.TimeHalf(effect, reveal)) / 1e6;
}

void PrintTo(const Screen& s, std::ostream* os) { *os << s.w << "x" << s.h; }

std::vector<int16_t> StepEffects() {
  std::vector<int16_t> out;
  for (const EffectRow& row : EffectRows())
    if (row.family == Family::Steps) out.push_back(row.number);
  return out;
}

class StepPacingTest : public testing::TestWithParam<std::tuple<Screen, int16_t>> {};

TEST_P(StepPacingTest, BothHalvesLastWithinTheirBandAndSlowerSettingsTakeLonger) {
  const auto [screen, effect] = GetParam();
  for (bool reveal : {true, false}) {
    double previous = -1;
    for (const Band& band : screen.bands) {
      const double seconds = HalfSeconds(screen.w, screen.h, effect, reveal, band.delayFactor);
      const std::string what = std::string(reveal ? "reveal" : "erase") + " at DelayFactor " +
                               std::to_string(band.delayFactor);
      EXPECT_GE(seconds, band.lo) << what;
      EXPECT_LE(seconds, band.hi) << what;
      EXPECT_GT(seconds, previous) << what;
      previous = seconds;
    }
  }
}

// Above 1920 x 1080 the settings keep the order and the proportions they have
// there: DelayFactor 1 and 10 stand to 5 as they do on a 1920 x 1080 screen.
class LargeScreenPacingTest : public testing::TestWithParam<std::tuple<Screen, int16_t>> {};

TEST_P(LargeScreenPacingTest, DelayFactorsKeepTheProportionsOf1080p) {
  const auto [screen, effect] = GetParam();
  for (bool reveal : {true, false}) {
    const double ref5 = HalfSeconds(1920, 1080, effect, reveal, 5);
    const double big5 = HalfSeconds(screen.w, screen.h, effect, reveal, 5);
    for (int16_t df : {1, 10}) {
      const double ref = HalfSeconds(1920, 1080, effect, reveal, df) / ref5;
      const double big = HalfSeconds(screen.w, screen.h, effect, reveal, df) / big5;
      EXPECT_NEAR(big, ref, 0.05 * ref)
          << (reveal ? "reveal" : "erase") << " at DelayFactor " << df;
    }
  }
}

// A desktop scaled by 2 runs the effects on its logical pixels: a 1920 x 1080 screen
// at scale 2 paces like a 960 x 540 one.
TEST(StepPacingScaleTest, AScaledScreenPacesLikeItsLogicalSize) {
  for (const EffectRow& row : EffectRows()) {
    if (row.family != Family::Steps) continue;
    for (bool reveal : {true, false}) {
      const double scaled = HalfSeconds(1920, 1080, row.number, reveal, 5, 2.0);
      const double logical = HalfSeconds(960, 540, row.number, reveal, 5);
      EXPECT_NEAR(scaled, logical, 0.02 * logical + 0.002)
          << "effect " << row.number << (reveal ? " reveal" : " erase");
    }
  }
}

// A half ends with its last visible change: steps that draw nothing (rings of cells
// wholly outside a narrow picture, strips beyond the edge) or that draw only what
// is already there (blocks landing on blocks) cost no time. What may follow the
// last change is that step's own pause. The picture at the end is the whole one.
class StepPacingTailTest : public testing::TestWithParam<int16_t> {};

TEST_P(StepPacingTailTest, EveryHalfEndsWithItsLastVisibleChange) {
  const int16_t effect = GetParam();
  const struct {
    int32_t screenW, screenH, w, h;
  } sizes[] = {{1920, 1080, 1920, 1080}, {1920, 1080, 600, 1080}, {3840, 2160, 3840, 2160},
               {3840, 2160, 3840, 900}};
  const double longestPause = pacing::PauseMicros(300.0 * 5 * 5 * 5);
  for (const auto& size : sizes)
    for (bool reveal : {true, false}) {
      EffectHarness h(size.screenW, size.screenH);
      h.SetPicture(size.w, size.h);
      if (!reveal) h.fx->RevealTransition(1);
      Surface& p2 = h.scene.shownPicture.surface;
      p2.TakeDamage();
      const int64_t t0 = h.host.clock.NowMicros();
      int64_t lastChange = -1;
      h.host.pump.onYield = [&] {
        if (!p2.TakeDamage().Empty()) lastChange = h.host.clock.NowMicros();
      };
      reveal ? h.fx->RevealTransition(effect) : h.fx->EraseTransition(effect);
      const int64_t end = h.host.clock.NowMicros();
      if (!p2.TakeDamage().Empty()) lastChange = end;
      const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " on " +
                               std::to_string(size.screenW) + " effect " + std::to_string(effect) +
                               (reveal ? " reveal" : " erase");
      ASSERT_GT(lastChange, t0) << what;
      EXPECT_LE(double(end - lastChange), longestPause + 1) << what;
      if (reveal)
        EXPECT_TRUE(p2.SamePixels(h.picture())) << what;
      else
        EXPECT_TRUE(AllBlack(p2)) << what;
    }
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Screen, int16_t>>& info) {
  const Screen& screen = std::get<0>(info.param);
  return std::to_string(screen.w) + "x" + std::to_string(screen.h) + "_effect" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(FullScreen, StepPacingTest,
                         testing::Combine(testing::ValuesIn(kScreens),
                                          testing::ValuesIn(StepEffects())),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Effects, StepPacingTailTest, testing::ValuesIn(StepEffects()),
                         [](const testing::TestParamInfo<int16_t>& p) {
                           return "effect" + std::to_string(p.param);
                         });
INSTANTIATE_TEST_SUITE_P(FullScreen, LargeScreenPacingTest,
                         testing::Combine(testing::Values(kScreens[2], kScreens[3]),
                                          testing::ValuesIn(StepEffects())),
                         CaseName);

}  // namespace
}  // namespace bf::test

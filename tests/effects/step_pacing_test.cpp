// How long the step halves last in wall time, on the virtual clock: every step
// effect, both halves, full-screen pictures, at DelayFactor 1, 5 and 10. The bands
// are what the pacing constants (effects/pacing.h) are tuned to; step_effects_bench
// prints the figures and compares them with real sleeping.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/effect_harness.h"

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
// second; at 10 Raindrops runs for a quarter of a minute. One line per size.
struct Screen {
  int32_t w, h;
  Band bands[3];
};

const Screen kScreens[] = {
    {1280, 720, {{1, 0.015, 1.5}, {5, 0.2, 4.0}, {10, 0.7, 20.0}}},
    {1920, 1080, {{1, 0.025, 2.5}, {5, 0.5, 4.0}, {10, 1.1, 20.0}}},
};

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
      EffectHarness h(screen.w, screen.h);
      h.settings.DelayFactor = band.delayFactor;
      h.SetPicture(screen.w, screen.h);
      const double seconds = double(h.TimeHalf(effect, reveal)) / 1e6;
      const std::string what = std::string(reveal ? "reveal" : "erase") + " at DelayFactor " +
                               std::to_string(band.delayFactor);
      EXPECT_GE(seconds, band.lo) << what;
      EXPECT_LE(seconds, band.hi) << what;
      EXPECT_GT(seconds, previous) << what;
      previous = seconds;
    }
  }
}

std::string CaseName(const testing::TestParamInfo<StepPacingTest::ParamType>& info) {
  const Screen& screen = std::get<0>(info.param);
  return std::to_string(screen.w) + "x" + std::to_string(screen.h) + "_effect" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(FullScreen, StepPacingTest,
                         testing::Combine(testing::ValuesIn(kScreens),
                                          testing::ValuesIn(StepEffects())),
                         CaseName);

}  // namespace
}  // namespace bf::test

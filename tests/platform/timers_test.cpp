// The order the timer set runs due handlers in.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "platform/timers.h"
#include "support/virtual_host.h"

namespace bf {
namespace {

// More timers than a sort handles by insertion (16 in libstdc++), so that an unstable
// sort would reorder those due together.
constexpr int kTimers = 40;

struct Set {
  test::VirtualClock clock;
  TimerSet set{clock};
  std::vector<std::unique_ptr<Timer>> timers;
  std::vector<int> ran;
  void Add(int32_t intervalMs) {
    const int index = int(timers.size());
    timers.push_back(std::make_unique<Timer>(set, "T" + std::to_string(index), intervalMs));
    timers.back()->handler = [this, index] { ran.push_back(index); };
    timers.back()->SetEnabled(true);
  }
};

TEST(TimerSetTest, TimersDueTogetherRunInTheirCreationOrder) {
  Set s;
  for (int i = 0; i < kTimers; ++i) s.Add(100);
  s.clock.SleepMicros(100'000);
  ASSERT_TRUE(s.set.RunDue());
  std::vector<int> expected(kTimers);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(s.ran, expected);
}

TEST(TimerSetTest, EarlierDueTimesRunFirstAndTiesKeepTheirOrder) {
  // Even timers due at 200 ms, odd ones at 100 ms; all overdue at 250 ms.
  Set s;
  for (int i = 0; i < kTimers; ++i) s.Add(i % 2 == 0 ? 200 : 100);
  s.clock.SleepMicros(250'000);
  ASSERT_TRUE(s.set.RunDue());
  std::vector<int> expected;
  for (int i = 1; i < kTimers; i += 2) expected.push_back(i);
  for (int i = 0; i < kTimers; i += 2) expected.push_back(i);
  EXPECT_EQ(s.ran, expected);
}

}  // namespace
}  // namespace bf

// Form1's timers Timer1 .. Timer12 at their design intervals, all disabled (Timer6
// does not exist). The window owns them for the whole run; each concern sets the
// handler of the timers whose role it has, and the shutdown stops them together.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/timers.h"

namespace bf {

class WindowTimers {
 public:
  explicit WindowTimers(TimerSet& set) {
    static constexpr int32_t kDesignInterval[13] = {0,   1,   400, 1,    500, 100, 0,
                                                    100, 100, 100, 100, 1000, 5000};
    for (int i = 1; i <= 12; ++i)
      if (i != 6)
        timers_[size_t(i)] =
            std::make_unique<Timer>(set, "Timer" + std::to_string(i), kDesignInterval[i]);
  }

  Timer& T(int i) { return *timers_[size_t(i)]; }
  const Timer& T(int i) const { return *timers_[size_t(i)]; }

  // Disables Timer`from` .. Timer`to`, leaving out the one that does not exist.
  void Disable(int from, int to) {
    for (int i = from; i <= to; ++i)
      if (timers_[size_t(i)]) T(i).SetEnabled(false);
  }
  void DisableAll() { Disable(1, 12); }
  // True while one of them is inside its handler (a cycle or an animation step).
  bool AnyRunning() const {
    for (const auto& t : timers_)
      if (t && t->running()) return true;
    return false;
  }

 private:
  std::array<std::unique_ptr<Timer>, 13> timers_;
};

}  // namespace bf

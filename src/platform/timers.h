// Timers with an interval and an enabled flag, driven by whichever event
// pump the host provides. The scheduling rules live here once for both hosts:
// enabling a timer or changing its interval starts its count afresh; a timer never
// re-enters its own handler (a tick that falls due while the handler is suspended in
// a Yield() is skipped); intervals are milliseconds on the host's monotonic clock.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bf {

class Clock;
class TimerSet;

class Timer {
 public:
  Timer(TimerSet& set, std::string name, int32_t intervalMs);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::string& name() const { return name_; }
  int32_t interval() const { return interval_; }
  void SetInterval(int32_t ms);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  std::function<void()> handler;
  bool running() const { return running_; }

 private:
  friend class TimerSet;
  TimerSet& set_;
  std::string name_;
  int32_t interval_;
  bool enabled_ = false;
  bool running_ = false;
  int64_t due_ = 0;
};

class TimerSet {
 public:
  explicit TimerSet(Clock& clock) : clock_(clock) {}
  // Runs the handlers of timers that are due at the clock's present time, the earliest
  // due first and those due together in the order they were made in; returns whether
  // any handler ran.
  bool RunDue();
  // Milliseconds of the earliest due time of an enabled, idle timer.
  std::optional<int64_t> NextDue() const;
  Clock& clock() { return clock_; }

 private:
  friend class Timer;
  void Arm(Timer& t);
  Clock& clock_;
  std::vector<Timer*> timers_;
};

}  // namespace bf

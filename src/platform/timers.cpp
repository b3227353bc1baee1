#include "platform/timers.h"

#include <algorithm>

#include "platform/platform.h"

namespace bf {

Timer::Timer(TimerSet& set, std::string name, int32_t intervalMs)
    : set_(set), name_(std::move(name)), interval_(intervalMs) {
  set_.timers_.push_back(this);
}

Timer::~Timer() { std::erase(set_.timers_, this); }

void Timer::SetInterval(int32_t ms) {
  interval_ = ms;
  if (enabled_) set_.Arm(*this);
}

void Timer::SetEnabled(bool on) {
  enabled_ = on;
  if (on) set_.Arm(*this);
}

void TimerSet::Arm(Timer& t) { t.due_ = clock_.NowMs() + std::max<int32_t>(1, t.interval_); }

bool TimerSet::RunDue() {
  bool ran = false;
  const int64_t now = clock_.NowMs();
  // Copy: a handler may create or destroy timers.
  std::vector<Timer*> due;
  for (Timer* t : timers_)
    if (t->enabled_ && !t->running_ && t->due_ <= now) due.push_back(t);
  // Stable: timers due at the same moment run in the order they were made in.
  std::stable_sort(due.begin(), due.end(), [](Timer* a, Timer* b) { return a->due_ < b->due_; });
  for (Timer* t : due) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
    if (!t->enabled_ || t->running_ || t->due_ > now) continue;
    // Missed ticks are not made up: the next one counts from now.
    t->due_ = now + std::max<int32_t>(1, t->interval_);
    if (!t->handler) continue;
    t->running_ = true;
    ran = true;
    auto h = t->handler;  // the handler may replace itself
    h();
    if (std::find(timers_.begin(), timers_.end(), t) != timers_.end()) t->running_ = false;
  }
  return ran;
}

std::optional<int64_t> TimerSet::NextDue() const {
  std::optional<int64_t> best;
  for (const Timer* t : timers_)
    if (t->enabled_ && !t->running_ && (!best || t->due_ < *best)) best = t->due_;
  return best;
}

}  // namespace bf

// Qt's event loop as the core's pump: yields, blocking waits, the timers and the
// presents at the display's pace.
#pragma once
#include <QTimer>
#include <functional>

#include "platform/platform.h"
#include "platform/timers.h"

namespace bf::qt {

class SaverWidget;

class QtPump : public EventPump {
 public:
  explicit QtPump(Clock& clock);
  void Yield() override;
  void WaitForEvents() override;
  void Post(std::function<void()> fn) override;
  void SleepPresenting(int64_t untilMicros) override;
  void PresentDue() override;
  TimerSet& timers() override { return timers_; }
  void SetWindow(SaverWidget* w) { window_ = w; }
  int64_t yields = 0;  // for the benchmarks
  // Runs whenever the core yields, waits or paces: the loop is alive.
  std::function<void()> onActive;

 private:
  Clock& clock_;
  TimerSet timers_;
  SaverWidget* window_ = nullptr;
  QTimer wake_;
};

}  // namespace bf::qt

// Qt's event loop as the core's pump: yields, blocking waits, the timers and the
// presents at the display's pace.
#pragma once
#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "platform/timers.h"

namespace bf::qt {

// What shows the frames the core drew: the slideshow's window. The guard has none.
class FramePresenter {
 public:
  virtual ~FramePresenter() = default;
  // Shows what changed, at most once a display frame unless forced; true when a
  // paint is due later.
  virtual bool Present(bool force = false) = 0;
  virtual int64_t MicrosToNextFrame() const = 0;
  // A display frame began since the last present.
  virtual bool InNewFrame() const = 0;
};

class QtPump : public EventPump {
 public:
  explicit QtPump(Clock& clock);
  void Yield() override;
  void WaitForEvents() override;
  void Post(std::function<void()> fn) override;
  void SleepPresenting(int64_t untilMicros) override;
  void PresentDue() override;
  TimerSet& timers() override { return timers_; }
  void SetWindow(FramePresenter* w) { window_ = w; }
  int64_t yields = 0;  // for the benchmarks
  // Runs whenever the core yields, waits or paces: the loop is alive.
  std::function<void()> onActive;

 private:
  Clock& clock_;
  TimerSet timers_;
  FramePresenter* window_ = nullptr;
  QTimer wake_;
  static constexpr int64_t kEventsEveryMicros = 1000;
  static constexpr int64_t kShortestSleepMicros = 500;
  int64_t lastEventsMicros_ = INT64_MIN / 2;
};

}  // namespace bf::qt

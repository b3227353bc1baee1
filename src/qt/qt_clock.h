// The monotonic clock and the local date and time texts.
#pragma once
#include <QElapsedTimer>
#include <string>

#include "platform/platform.h"

namespace bf::qt {

class QtClock : public Clock {
 public:
  QtClock() { t_.start(); }
  int64_t NowMicros() override { return t_.nsecsElapsed() / 1000; }
  void SleepMicros(int64_t us) override;
  std::string DateText() override;
  std::string TimeText() override;

 private:
  QElapsedTimer t_;
};

}  // namespace bf::qt

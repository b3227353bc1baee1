#include "qt/qt_pump.h"

#include <QCoreApplication>
#include <algorithm>

namespace bf::qt {

QtPump::QtPump(Clock& clock) : clock_(clock), timers_(clock) {
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wake_, &QTimer::timeout, [] {});
}

void QtPump::Yield() {
  ++yields;
  if (onActive) onActive();
  // An effect of tiny steps yields tens of thousands of times a second; one pass over
  // the window system's events each millisecond notices input as soon, at a fraction
  // of the cost.
  const int64_t now = clock_.NowMicros();
  if (now - lastEventsMicros_ >= kEventsEveryMicros || now < lastEventsMicros_) {
    lastEventsMicros_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  timers_.RunDue();
  if (window_) window_->Present();
}

void QtPump::WaitForEvents() {
  if (onActive) onActive();
  if (timers_.RunDue()) {
    if (window_) window_->Present();
    return;
  }
  if (auto due = timers_.NextDue()) {
    const int64_t ms = std::max<int64_t>(0, *due - clock_.NowMs());
    wake_.start(int(std::min<int64_t>(ms, 60000)));
  }
  // Blocks in the event loop: nothing runs while nothing is due.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  timers_.RunDue();
  if (window_) window_->Present();
}

void QtPump::PresentDue() {
  if (window_ && window_->InNewFrame()) window_->Present();
}

void QtPump::SleepPresenting(int64_t untilMicros) {
  if (onActive) onActive();
  // A sleep this short costs more in the kernel than it paces, and effects of tiny
  // steps ask for thousands a second: they pace to a point on the clock, so the next
  // sleep takes this one along.
  if (untilMicros - clock_.NowMicros() < kShortestSleepMicros) return PresentDue();
  // Long pauses of an effect still show its progress at every display frame, and a
  // frame that began while it drew is shown before it sleeps.
  PresentDue();
  for (;;) {
    const int64_t now = clock_.NowMicros();
    if (now >= untilMicros) return;
    const int64_t toFrame = window_ ? window_->MicrosToNextFrame() : INT64_MAX;
    if (toFrame >= untilMicros - now) {
      clock_.SleepMicros(untilMicros - now);
      return;
    }
    clock_.SleepMicros(toFrame);
    window_->Present();
  }
}

void QtPump::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

}  // namespace bf::qt

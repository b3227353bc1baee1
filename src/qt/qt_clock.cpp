#include "qt/qt_clock.h"

#include <QDateTime>
#include <QThread>

namespace bf::qt {

void QtClock::SleepMicros(int64_t us) {
  if (us > 0) QThread::usleep(static_cast<unsigned long>(us));
}

std::string QtClock::DateText() {
  return QDate::currentDate().toString("MM-dd-yyyy").toStdString();
}

std::string QtClock::TimeText() {
  return QTime::currentTime().toString("hh:mm:ss").toStdString();
}

}  // namespace bf::qt

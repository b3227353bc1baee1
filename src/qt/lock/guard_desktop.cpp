#include "qt/lock/guard_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include "qt/qt_display.h"

namespace bf::qt {

ScreenInfo GuardDesktop::Screen() { return ScreenInfoOf(QGuiApplication::primaryScreen()); }

int32_t GuardDesktop::ShowCursor(bool show) {
  const bool before = cursor_.hidden();
  const int32_t count = cursor_.Change(show);
  // The covers are no Qt windows: their pointer is set apart.
  if (cursor_.hidden() != before) screen_.SetPointerHidden(cursor_.hidden());
  return count;
}

void GuardDesktop::SetTopmost(bool on) {
  // The covers never leave the top; the password windows stand above them.
  if (on) screen_.Restack();
}

bool GuardDesktop::SetInputGrab(bool on) {
  if (!on) {
    screen_.Ungrab();
    grab_.window = nullptr;
    grab_.baseHolds = false;
    return true;
  }
  // Another client (a menu, a drag) may hold the grab for a moment: try for a second.
  for (int i = 0; i < 20; ++i) {
    if (grab_.TakeBase()) return true;
    QThread::msleep(50);
    QCoreApplication::processEvents();
  }
  return false;
}

}  // namespace bf::qt

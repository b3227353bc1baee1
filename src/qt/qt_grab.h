// Which window of the process holds the keyboard and pointer grab. X keeps one grab
// per client, and Qt does not say which window has it; the windows that take it
// (the saver window, the password windows, a message box over them) record it here,
// so that a window closing hands the grab back to the one it took it from, and a
// window the window manager minimised takes it again when it is restored.
#pragma once
#include <QPointer>
#include <QWindow>

namespace bf::qt {

struct GrabHolder {
  QPointer<QWindow> window;  // null: the process holds no grab

  // Takes the grab for w; false when X refuses it (or w is not on screen).
  bool Take(QWindow* w) {
    if (!w || !w->isExposed()) return false;
    const bool ok = w->setKeyboardGrabEnabled(true) && w->setMouseGrabEnabled(true);
    if (ok) window = w;
    return ok;
  }
  bool Holds(const QWindow* w) const { return w && window == w; }
};

}  // namespace bf::qt

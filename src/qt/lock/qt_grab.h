// Which window of the process holds the keyboard and pointer grab. X keeps one grab
// per client, and Qt does not say which window has it; the windows that take it
// (the saver window, the password windows, a message box over them) record it here,
// so that a window closing hands the grab back to the one it took it from, and a
// window the window manager minimised takes it again when it is restored.
//
// The guard of a protected run holds the grab with a window Qt does not know (its
// cover): that one is the base, taken through the function the guard sets, and held
// whenever no Qt window holds the grab. The guard's grab stays on the root window
// whichever window takes it: a Qt window that takes it there only becomes the one its
// input goes to (route).
#pragma once
#include <QPointer>
#include <QWindow>
#include <functional>

namespace bf::qt {

struct GrabHolder {
  QPointer<QWindow> window;  // null: no Qt window holds it (the base may)
  std::function<bool()> takeBase;  // set by the guard
  std::function<bool(QWindow*)> route;  // set by the guard while it holds the screen
  bool baseHolds = false;

  // Takes the grab for w; false when X refuses it (or w is not on screen).
  bool Take(QWindow* w) {
    if (!w || !w->isExposed()) return false;
    const bool ok = route ? route(w) : w->setKeyboardGrabEnabled(true) && w->setMouseGrabEnabled(true);
    if (ok) {
      window = w;
      baseHolds = false;
    }
    return ok;
  }
  bool TakeBase() {
    if (!takeBase || !takeBase()) return false;
    window = nullptr;
    baseHolds = true;
    return true;
  }
  bool Holds(const QWindow* w) const { return w && window == w; }
  bool Held() const { return window || baseHolds; }
};

}  // namespace bf::qt

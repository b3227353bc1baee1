#include "qt/saver/x11_host_window.h"

#include <QSocketNotifier>
#include <QWindow>
#include <cstdio>

// After Qt: Xlib defines names Qt uses.
#include <X11/Xlib.h>

namespace bf::qt {

namespace {

bool gTrapped = false;
int Trap(Display*, XErrorEvent*) {
  gTrapped = true;
  return 0;
}

// Runs the requests with X errors caught; true when none came. Xlib's handler is one
// per process, so it is swapped only around requests that are answered before it
// is put back.
template <class Requests>
bool WithoutErrors(Display* d, Requests requests) {
  XSync(d, False);
  gTrapped = false;
  auto* before = XSetErrorHandler(Trap);
  requests();
  XSync(d, False);
  XSetErrorHandler(before);
  return !gTrapped;
}

std::string Hex(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", id);
  return buf;
}

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(uint32_t id, std::string& problem) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    problem = "cannot open the display of window " + Hex(id);
    return nullptr;
  }
  std::unique_ptr<HostWindow> hw(new HostWindow);
  hw->display_ = d;
  hw->id_ = id;
  // Listening first: a window that goes after the question is still heard going.
  XWindowAttributes a{};
  Status st = 0;
  if (!WithoutErrors(d, [&] { XSelectInput(d, Window(id), StructureNotifyMask); }) ||
      !WithoutErrors(d, [&] { st = XGetWindowAttributes(d, Window(id), &a); }) || !st) {
    problem = "no such window: " + Hex(id);
    return nullptr;
  }
  if (a.c_class == InputOnly) {
    problem = "window " + Hex(id) + " is for input only and cannot be drawn into";
    return nullptr;
  }
  hw->w_ = a.width;
  hw->h_ = a.height;
  hw->notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
  QObject::connect(hw->notifier_.get(), &QSocketNotifier::activated, [p = hw.get()] { p->Drain(); });
  // Whatever Xlib read meanwhile waits in its queue, where the socket does not show it.
  QMetaObject::invokeMethod(hw->notifier_.get(), [p = hw.get()] { p->Drain(); }, Qt::QueuedConnection);
  return hw;
}

HostWindow::~HostWindow() {
  notifier_.reset();
  foreign_.reset();
  if (display_) XCloseDisplay(display_);
}

QWindow* HostWindow::AsParent() {
  if (!foreign_) foreign_.reset(QWindow::fromWinId(WId(id_)));
  return foreign_.get();
}

void HostWindow::Drain() {
  bool resized = false, ended = false;
  // Events Xlib read while it waited for a reply are already queued: take them all.
  while (XPending(display_)) {
    XEvent e;
    XNextEvent(display_, &e);
    if (e.type == ConfigureNotify && e.xconfigure.window == Window(id_) &&
        (e.xconfigure.width != w_ || e.xconfigure.height != h_)) {
      w_ = e.xconfigure.width;
      h_ = e.xconfigure.height;
      resized = true;
    } else if (e.type == DestroyNotify && e.xdestroywindow.window == Window(id_)) {
      ended = !gone_;
      gone_ = true;
    }
  }
  if (resized && !gone_ && onResize) onResize(w_, h_);
  if (ended && onGone) onGone();
}

}  // namespace bf::qt

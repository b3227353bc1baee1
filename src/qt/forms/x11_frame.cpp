#include "qt/forms/x11_frame.h"

#include <QGuiApplication>
#include <QWindow>

// After Qt: Xlib defines names Qt uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace bf::qt {

namespace {

// The Motif hints' fields and bits, as window managers read them.
struct MotifHints {
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};
constexpr unsigned long kHasFunctions = 1, kHasDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                        kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8,
                        kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;

// The name the running window manager gives itself (EWMH), or "".
std::string WindowManagerName(Display* d) {
  auto windowProp = [d](Window w, const char* name) -> Window {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
      found = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return found;
  };
  const Window check = windowProp(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
  if (!check || windowProp(check, "_NET_SUPPORTING_WM_CHECK") != check) return {};
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                         &data) == Success &&
      data)
    name.assign(reinterpret_cast<const char*>(data), items);
  if (data) XFree(data);
  return name;
}

}  // namespace

void SetFrameParts(QWindow* w, FrameParts parts) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!w || !x11 || !x11->display()) return;
  MotifHints h{};
  h.flags = kHasFunctions | kHasDecorations;
  h.functions = kFuncMove;
  h.decorations = kDecorBorder | kDecorTitle;
  if (parts.resizable) {
    h.functions |= kFuncResize;
    h.decorations |= kDecorResizeHandle;
  }
  if (parts.closeButton) {
    h.functions |= kFuncClose;
    h.decorations |= kDecorMenu;
  }
  if (parts.minMaxButtons) {
    h.functions |= kFuncMinimize | kFuncMaximize;
    h.decorations |= kDecorMinimize | kDecorMaximize;
  }
  Display* d = x11->display();
  const Atom atom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, Window(w->winId()), atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&h), 5);
  if (!parts.minMaxButtons && WindowManagerName(d) == "Openbox") {
    // Openbox reads the Motif hints for the title and border only and keeps its
    // minimise button for every dialog; the one type it drops both buttons for is
    // the tool bar. Minimising a password window would unmap it and let its grab go.
    const Atom types[2] = {XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                           XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)};
    XChangeProperty(d, Window(w->winId()), XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(types), 2);
  }
  XFlush(d);
}

void FlushWindowSystem() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->display()) XFlush(x11->display());
}

}  // namespace bf::qt

/*
 * Tells an X11 window manager which frame parts a window gets, through the _MOTIF_WM_HINTS
 * property. Title, border and moving are requested in every case and FrameParts adds the rest;
 * without an X11 display the call does nothing.
 */
#include "platform/qt/x11_frame.h"

#include <QGuiApplication>
#include <QWindow>

// After Qt: Xlib defines names Qt uses.
#include <X11/Xlib.h>

namespace bf::qt {

namespace {

// The Motif hints' fields and bits, as window managers read them.
struct MotifHints {
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so fixed 32-bit
  // fields would break the layout.
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};
constexpr unsigned long kHasFunctions = 1, kHasDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                        kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8,
                        kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;

}  // namespace

void SetFrameParts(QWindow* w, FrameParts parts) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!w || !x11 || !x11->display()) return;
  MotifHints h{};
  h.flags = kHasFunctions | kHasDecorations;
  h.functions = kFuncMove;
  h.decorations = kDecorBorder | kDecorTitle;
  // Resizable with a close button only gives functions 4+2+32 = 38 and decorations 2+8+4+16 = 30.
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
  // winId() creates the native window if there is none yet; 5 counts the struct's fields, not
  // bytes.
  XChangeProperty(d, Window(w->winId()), atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&h), 5);
  XFlush(d);
}

}  // namespace bf::qt

// The window manager's frame of a dialog. Qt asks for a title bar without buttons
// through function hints alone, which some window managers (openbox) read only for
// moving and resizing: they then draw minimise, maximise and close buttons anyway.
// Decoration hints name the frame's parts, which every window manager that honours
// Motif hints follows.
#pragma once

class QWindow;

namespace bf::qt {

struct FrameParts {
  bool closeButton = false;  // with the window menu
  bool minMaxButtons = false;
  bool resizable = false;
};

// Sets the hints on w's native window; nothing off X11. Call before the window is
// shown, and again once it is on screen: some window managers (openbox) lay out
// the frame before they read the size hints that rule out maximising, and lay it
// out anew only when these hints change.
void SetFrameParts(QWindow* w, FrameParts parts);

// Sends what is queued for the X server now (a changed pointer shape, before the
// caller blocks the event loop); nothing off X11.
void FlushWindowSystem();

}  // namespace bf::qt

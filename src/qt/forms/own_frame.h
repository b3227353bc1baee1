// The frame of a window no window manager frames (override-redirect, as the guard's
// windows are): a title bar in the active caption's colours and a thin dark border,
// drawn inside the window itself, so that a box over another window of the same grey
// stands out from it and says what it is. The window's contents keep their size and
// move in by the frame's margins; the window grows by them.
#pragma once
#include <QMargins>

class QWidget;

namespace bf::qt {

struct OwnFrame {
  int border = 1;   // pixels on every side
  int caption = 0;  // the title bar's height in pixels, below the top border
  QMargins Margins() const { return {border, border + caption, border, border}; }
};

// The frame's sizes for a window of that font at that logical DPI.
OwnFrame OwnFrameFor(const QWidget* window, double dpi);
// Gives the window its frame: the contents margins (a layout keeps inside them), and
// the caption (the window's title, read at each paint) and border painted over its
// background. Returns the sizes.
OwnFrame DrawOwnFrame(QWidget* window, double dpi);

}  // namespace bf::qt

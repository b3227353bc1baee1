// Where a form's widgets go: twips become pixels at the screen's logical DPI (15
// twips a pixel at 96 DPI, 7.5 at 192), so a window keeps its proportions at every
// DPI. The layouts were measured with narrower fonts than today's desktops have, so a
// caption that needs more room than its rectangle gives grows the control rather than
// being clipped: into free room on its right first (about its centre when centred),
// then on its left, never past the next control on the same row where the room
// suffices, and never out of its parent. A caption that can wrap does so rather than
// move its control left: its left edge stays in line with the controls of its column.
#pragma once
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"

namespace bf::qt {

int TwipsToPixels(int32_t twips, double dpi);
QRect PixelRect(const Rect& twips, double dpiX, double dpiY);

struct Placement {
  QRect rect;        // as laid out, in the parent's pixels; grown in place
  QSize need{};      // what the caption needs; empty: nothing to fit
  bool centred = false;
  bool growDown = false;  // a taller need grows downwards (text at the top), else about the middle
  // The height the caption needs wrapped at a width; empty where it cannot wrap.
  std::function<int(int)> wrappedHeight{};
  bool wrapped = false;  // set by the fitting: the caption wraps at the width given
};

// Grows the controls of one parent, in order, to what their captions need. Controls
// whose spans overlap another's horizontally (a button laid over a frame) are not
// each other's neighbours.
void FitCaptions(std::vector<Placement>& siblings, int parentWidth);

}  // namespace bf::qt

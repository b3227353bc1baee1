// Whether the X display the program would open answers. Qt aborts with a message
// about reinstalling when it cannot open its display; the program says which display
// it could not open and ends with status 1 instead.
#pragma once
#include <string>

#include "platform/platform.h"

class QScreen;

namespace bf::qt {

// True when Qt will not use X (another platform was asked for) or the display
// opens; otherwise false, with the display's name (or why there is none) in which.
bool DisplayAnswers(std::string& which);

// The screen as the saver sees it: its size in device pixels (a desktop scaled by
// 1.5 or 2 draws its pictures at full resolution) and its scale, with twips per
// device pixel from the logical DPI, so that a twip keeps its logical size. A null
// screen gives the defaults.
ScreenInfo ScreenInfoOf(const QScreen* screen);

// Device pixels of a logical length at a scale.
int32_t ToDevicePx(double logical, double ratio);

}  // namespace bf::qt

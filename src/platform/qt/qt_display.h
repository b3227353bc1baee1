// Whether the X display the program would open answers. Qt aborts with a message
// about reinstalling when it cannot open its display; the program says which display
// it could not open and ends with status 1 instead.
#pragma once
#include <string>

namespace bf::qt {

// True when Qt will not use X (another platform was asked for) or the display
// opens; otherwise false, with the display's name (or why there is none) in which.
bool DisplayAnswers(std::string& which);

}  // namespace bf::qt

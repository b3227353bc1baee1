// The real host's event loop, clock, message boxes, program launch, desktop services
// and saver window, one type per header.
#pragma once
#include "qt/qt_clock.h"
#include "qt/desktop/qt_desktop.h"
#include "qt/qt_launcher.h"
#include "qt/forms/qt_messages.h"
#include "qt/qt_pump.h"
#include "qt/saver/qt_saver_window.h"
#include "qt/lock/qt_signals.h"
#include "qt/saver/saver_widget.h"

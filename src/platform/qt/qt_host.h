// The real host's event loop, clock, message boxes, program launch, desktop services
// and saver window, one type per header.
#pragma once
#include "platform/qt/qt_clock.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_launcher.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_pump.h"
#include "platform/qt/qt_saver_window.h"
#include "platform/qt/qt_signals.h"
#include "platform/qt/saver_widget.h"

// The guard's message boxes and password forms: unmanaged windows above its covers.
#pragma once
#include <memory>

#include "qt/lock/guard_program.h"
#include "qt/lock/qt_grab.h"

namespace bf::qt {

std::unique_ptr<GuardWindows> MakeGuardFormsAndMessages(GrabHolder& grab);

}  // namespace bf::qt

// SIGTERM and SIGINT, turned into a call on the event thread.
#pragma once
#include <functional>

namespace bf::qt {

void OnTerminationSignal(std::function<void()> fn);

}  // namespace bf::qt

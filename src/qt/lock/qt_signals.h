// SIGTERM and SIGINT, turned into a call on the event thread; the stray signals a
// process that holds the screen must outlive.
#pragma once
#include <functional>

namespace bf::qt {

// Called again, the new function replaces the old one.
void OnTerminationSignal(std::function<void()> fn);

// Every signal that can be ignored is ignored from now on, but for SIGTERM and SIGINT
// (the host's way to end the run), SIGCHLD (the slideshow's end is reaped) and SIGCONT.
// The fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT) are
// ignored when another process sent them; a real fault, or one the process raised
// itself (abort), still ends it by the default action. Failures go to standard error.
void IgnoreStraySignals();

}  // namespace bf::qt

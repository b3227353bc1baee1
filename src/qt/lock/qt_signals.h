// SIGTERM and SIGINT, turned into a call on the event thread; the stray signals a
// process that holds the screen must outlive.
#pragma once
#include <functional>

namespace bf::qt {

void OnTerminationSignal(std::function<void()> fn);

// Signals whose default would end the process (or stop it) without its asking:
// SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, the job-control stops, the
// timer and resource signals and the real-time ones are ignored from now on. Faults
// (SIGSEGV and its kind) keep their defaults, and so do SIGTERM and SIGINT.
void IgnoreStraySignals();

}  // namespace bf::qt

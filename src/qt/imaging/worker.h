// The worker and its wait: a decode or a resize runs on a thread of its own while the
// calling thread waits in slices of at most 40 ms, calling onChange between them. And
// the threads that could not be started: a worker's own is known at once; one that Qt
// starts within the work (its pool resamples and converts a big picture in parts) is
// seen where every thread starts, since Qt itself says so only in a warning, and the
// part it handed to that thread never runs.
#pragma once
#include <functional>
#include <memory>

namespace bf::qt {

// Starts a job on a thread of its own; false when no thread can be had. Tests put a
// stand-in here.
using ThreadStarter = std::function<bool(std::function<void()>)>;

// The starter used when none is given: a detached thread, false when it cannot start.
bool StartOwnThread(std::function<void()> job);

// How many threads this process could not start, other than the workers' own (whose
// callers hear of it at once) and those refused only a scheduling priority (which are
// asked for again without). Work handed to such a thread never runs, and Qt's
// application object waits for it when it is destroyed: a process that saw one must end
// without destroying it.
int ThreadStartFailures();

enum class Waited {
  kDone,      // the job ran to its end
  kClosed,    // onChange destroyed the instance (alive expired): touch nothing of it
  kNoThread,  // no thread for the job, or one it needed was never started
};

// Runs job (which must not throw, and keeps what it makes in storage of its own) on a
// thread that start gives it, and waits for it, calling onChange between slices while
// alive lasts. A thread that fails to start meanwhile gives the job a grace time (the
// thread may have been another's) after which it counts as never done, its thread left
// waiting.
Waited RunAndWait(const ThreadStarter& start, std::function<void()> job, const std::function<void()>& onChange,
                  const std::weak_ptr<int>& alive);

}  // namespace bf::qt

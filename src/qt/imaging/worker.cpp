#include "qt/imaging/worker.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// The sanitizers watch every thread through a pthread_create of their own, which the one
// below would replace: under them a thread that cannot start goes uncounted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BF_COUNT_THREAD_STARTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BF_COUNT_THREAD_STARTS 0
#endif
#endif
#ifndef BF_COUNT_THREAD_STARTS
#define BF_COUNT_THREAD_STARTS 1
#endif

namespace bf::qt {

namespace {

std::atomic<int> threadStartFailures{0};
thread_local bool startingOwnThread = false;

constexpr auto kSlice = std::chrono::milliseconds(40);
constexpr auto kGraceAfterThreadFailure = std::chrono::seconds(2);

struct Outcome {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

int ThreadStartFailures() { return threadStartFailures; }

bool StartOwnThread(std::function<void()> job) {
  startingOwnThread = true;
  try {
    std::thread(std::move(job)).detach();
    startingOwnThread = false;
    return true;
  } catch (const std::exception&) {  // std::system_error, or no memory for its state
    startingOwnThread = false;
    return false;
  }
}

// The callback is copied before each call, because it may destroy the function object
// it lives in.
Waited RunAndWait(const ThreadStarter& start, std::function<void()> job, const std::function<void()>& onChange,
                  const std::weak_ptr<int>& alive) {
  const int failuresBefore = threadStartFailures;
  std::shared_ptr<Outcome> out;
  try {
    out = std::make_shared<Outcome>();
    if (!start([out, job = std::move(job)] {
          job();
          const std::lock_guard<std::mutex> lock(out->mutex);
          out->done = true;
          out->cv.notify_all();
        }))
      return Waited::kNoThread;
  } catch (const std::exception&) {
    return Waited::kNoThread;
  }
  std::optional<std::chrono::steady_clock::time_point> failedAt;
  // One slice: true when the job is done. A job that may have lost a thread gets its
  // grace time, then counts as never done.
  auto waitSlice = [&]() -> std::optional<bool> {
    std::unique_lock<std::mutex> lock(out->mutex);
    if (out->cv.wait_for(lock, kSlice, [&] { return out->done; })) return true;
    if (threadStartFailures == failuresBefore) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!failedAt) failedAt = now;
    if (now - *failedAt < kGraceAfterThreadFailure) return false;
    return std::nullopt;
  };
  for (;;) {
    const std::optional<bool> done = waitSlice();
    if (!done) return Waited::kNoThread;
    if (*done) return Waited::kDone;
    // The instance is gone: let the job end first, as long as it can, since it may
    // still be using Qt when the program ends.
    if (alive.expired()) {
      for (std::optional<bool> d = false; d && !*d;) d = waitSlice();
      return Waited::kClosed;
    }
    if (onChange) {
      std::function<void()> cb = onChange;
      cb();
    }
    if (alive.expired()) {
      for (std::optional<bool> d = false; d && !*d;) d = waitSlice();
      return Waited::kClosed;
    }
  }
}

}  // namespace bf::qt

#if BF_COUNT_THREAD_STARTS
// Every thread of the process starts here, Qt's among them (this program's definition
// comes before the C library's), so a start that fails is known by its result. EPERM is
// a scheduling priority refused, and Qt asks again without one.
extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attr,
                              void* (*start)(void*), void* __restrict arg) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const int result = next ? next(thread, attr, start, arg) : EAGAIN;
  if (result != 0 && result != EPERM && !bf::qt::startingOwnThread) ++bf::qt::threadStartFailures;
  return result;
}
#endif

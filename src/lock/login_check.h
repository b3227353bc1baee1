// The login password as a run's password: a check made outside the guard's own code
// (the system's authentication, in a process of its own per attempt), and the delay
// that makes guessing slow, for either kind of password.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace bf {

// One attempt at a time. The answer comes later, from the event loop, so that the
// screen stays held meanwhile; anything but a clear "right" is wrong.
class LoginCheck {
 public:
  virtual ~LoginCheck() = default;
  // Checks typed as the login password of the user who runs the program; done(right)
  // follows exactly once unless Cancel comes first. The caller may wipe typed as soon
  // as this returns: nothing keeps a copy of it.
  virtual void Check(const std::string& typed, std::function<void(bool right)> done) = 0;
  virtual bool Busy() const = 0;
  // Drops the attempt under way; its done never comes.
  virtual void Cancel() = 0;
  // Whose password is asked for, as the check window names them.
  virtual std::string UserName() const = 0;
};

// A first wrong password costs nothing (a slip of the finger); after each further one
// the next check waits 1 s, then 2, 4 and so on up to 30 s. A right one starts again
// from nothing.
class GuessDelay {
 public:
  static constexpr int64_t kFirstMs = 1000;
  static constexpr int64_t kLongestMs = 30000;

  void Failed(int64_t nowMs);
  // The box that told of the failure has gone: the wait runs from now, so that the next
  // answer comes a whole wait after the last one was seen, however long drawing took.
  void Seen(int64_t nowMs);
  void Succeeded() { *this = {}; }
  // How long the next check must still wait; 0: it may be made.
  int64_t WaitMs(int64_t nowMs) const { return nowMs < until_ ? until_ - nowMs : 0; }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
  int64_t until_ = 0;
  int64_t last_ = 0;      // the wait the last failure set
  bool unseen_ = false;   // its box is still up
};

// The check window's words for a wait of ms: "Please wait 4 seconds before trying
// again." (whole seconds, rounded up).
std::string WaitText(int64_t ms);
// The line that says which password is asked for.
std::string LoginPasswordText(const std::string& user);

}  // namespace bf

// The login password's check on the virtual host: the texts it was given, and an
// answer that comes later from the event loop (right exactly for `password`), or
// only when the test gives it (answerAtOnce false).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lock/login_check.h"
#include "platform/platform.h"

namespace bf::test {

class ScriptedLoginCheck : public LoginCheck {
 public:
  explicit ScriptedLoginCheck(EventPump& pump) : pump_(pump) {}
  void Check(const std::string& typed, std::function<void(bool)> done) override {
    checked.push_back(typed);
    done_ = std::move(done);
    const int attempt = ++attempt_;
    if (answerAtOnce) {
      const bool right = typed == password;
      pump_.Post([this, attempt, right] {
        if (attempt == attempt_) Answer(right);
      });
    }
  }
  bool Busy() const override { return bool(done_); }
  void Cancel() override {
    if (done_) ++cancels;
    done_ = nullptr;
    ++attempt_;
  }
  std::string UserName() const override { return user; }
  // The answer of the attempt under way, if any.
  void Answer(bool right) {
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(right);
  }

  std::vector<std::string> checked;
  std::string password = "login-pw";
  std::string user = "bftest";
  bool answerAtOnce = true;
  int cancels = 0;

 private:
  EventPump& pump_;
  std::function<void(bool)> done_;
  int attempt_ = 0;
};

}  // namespace bf::test

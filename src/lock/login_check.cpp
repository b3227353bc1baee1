#include "lock/login_check.h"

#include <algorithm>

namespace bf {

void GuessDelay::Failed(int64_t nowMs) {
  int64_t delay = failures_ == 0 ? 0 : kFirstMs;
  for (int i = 1; i < failures_ && delay < kLongestMs; ++i) delay *= 2;
  failures_ = std::min(failures_ + 1, 64);
  last_ = std::min(delay, kLongestMs);
  until_ = nowMs + last_;
  unseen_ = true;
}

void GuessDelay::Seen(int64_t nowMs) {
  if (!unseen_) return;
  unseen_ = false;
  until_ = std::max(until_, nowMs + last_);
}

std::string WaitText(int64_t ms) {
  const int64_t s = std::max<int64_t>(1, (ms + 999) / 1000);
  return "Please wait " + std::to_string(s) + (s == 1 ? " second" : " seconds") +
         " before trying again.";
}

std::string LoginPasswordText(const std::string& user) {
  return user.empty() ? "Your password is your login password."
                      : "Your password is the login password of " + user + ".";
}

}  // namespace bf

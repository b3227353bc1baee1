// The login password's check as the guard makes it: brightfolio-pam-helper, beside
// the guard, started for each attempt with an empty environment and nothing open but
// its three standard files. The typed text goes down its standard input and is closed
// there; its standard output gives one answer. Only the exact answer of a right
// password, within the time limit, is right: a helper that crashes, hangs (killed at
// the limit), says anything else, ends otherwise than with status 0 or is not there
// gives a wrong password. The answer
// is read through the event loop, so the covers and the grab stay served meanwhile.
#pragma once
#include <sys/types.h>

#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "lock/login_check.h"

namespace bf::qt {

// What the helper writes for a right password, and for a wrong one.
inline constexpr const char* kPamRight = "brightfolio-pam: right\n";
inline constexpr const char* kPamWrong = "brightfolio-pam: wrong\n";
inline constexpr const char* kPamHelperName = "brightfolio-pam-helper";

class PamCheck : public LoginCheck {
 public:
  static constexpr int kTimeLimitMs = 10000;
  // helper: the program's path.
  explicit PamCheck(std::string helper, int timeLimitMs = kTimeLimitMs);
  ~PamCheck() override;
  // The helper beside this process's own program file; the folder is the installed
  // program's (root's), so no user can put another one there.
  static std::string HelperBesideThisProgram();
  // This process's program file.
  static std::string ThisProgram();

  void Check(const std::string& typed, std::function<void(bool right)> done) override;
  bool Busy() const override { return bool(done_); }
  void Cancel() override;
  std::string UserName() const override;

 private:
  void OnReadable();
  void OnExitPoll();
  void Finish(bool right);
  // Kills and reaps the helper, closes its pipe.
  void Stop();

  std::string helper_;
  int timeLimitMs_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string answer_;
  std::unique_ptr<QSocketNotifier> reader_;
  QTimer limit_;
  QTimer exitPoll_;  // after the answer, until the helper has ended
  static constexpr int kExitPollMs = 5;
  std::function<void(bool)> done_;
  bool right_ = false;
};

}  // namespace bf::qt

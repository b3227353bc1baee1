// The login password's check as the guard makes it, with stand-ins for the helper:
// only the exact answer of a right password is right; one that crashes, hangs, says
// anything else or is missing is wrong; the typed text comes on standard input only;
// the answer comes through the event loop, which keeps running meanwhile.
#include "qt/lock/pam_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/virtual_host.h"

namespace bf::qt {
namespace {

struct Stand {
  test::TempDir dir;
  std::string Helper(const std::string& body) {
    const std::string path = dir.path() + "helper";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir.path() + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Runs the event loop until the answer comes or ms pass; the loop's turns meanwhile.
struct Outcome {
  std::optional<bool> right;
  int turns = 0;
  int64_t ms = 0;
};
Outcome CheckNow(PamCheck& check, const std::string& typed, int limitMs = 5000) {
  Outcome o;
  QElapsedTimer t;
  t.start();
  check.Check(typed, [&](bool right) { o.right = right; });
  EXPECT_FALSE(o.right.has_value()) << "the answer comes from the event loop, never inside Check";
  while (!o.right && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ++o.turns;
  }
  o.ms = t.elapsed();
  return o;
}

TEST(PamCheck, OnlyTheExactRightAnswerIsRight) {
  struct Case {
    const char* body;
    bool right;
  } cases[] = {
      {"cat >/dev/null; printf 'brightfolio-pam: right\\n'", true},
      {"cat >/dev/null; printf 'brightfolio-pam: wrong\\n'", false},
      {"cat >/dev/null; printf 'brightfolio-pam: right'", false},  // no line end
      {"cat >/dev/null; printf 'brightfolio-pam: right\\nbrightfolio-pam: right\\n'", false},
      {"cat >/dev/null; printf 'yes\\n'", false},
      {"cat >/dev/null", false},                                         // no answer
      {"cat >/dev/null; kill -SEGV $$", false},                          // a crash
      {"cat >/dev/null; printf 'brightfolio-pam: right\\n'; kill -SEGV $$", false},  // crashed after it
      {"cat >/dev/null; printf 'brightfolio-pam: right\\n'; exit 3", false},
      {"cat >/dev/null; printf 'brightfolio-pam: right\\n'; exec sleep 30", false},  // never ends
      {"exit 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Stand s;
    PamCheck check(s.Helper(c.body), 1500);
    const Outcome o = CheckNow(check, "typed");
    ASSERT_TRUE(o.right.has_value()) << "no answer";
    EXPECT_EQ(*o.right, c.right);
    EXPECT_FALSE(check.Busy());
  }
}

TEST(PamCheck, AMissingHelperIsAWrongPassword) {
  Stand s;
  PamCheck check(s.dir.path() + "nothing-here");
  const Outcome o = CheckNow(check, "typed");
  ASSERT_TRUE(o.right.has_value());
  EXPECT_FALSE(*o.right);
  PamCheck none{""};
  const Outcome n = CheckNow(none, "typed");
  ASSERT_TRUE(n.right.has_value());
  EXPECT_FALSE(*n.right);
}

TEST(PamCheck, ATextTheHelperWouldReadCutShortIsNoPassword) {
  Stand s;
  const std::string started = s.dir.path() + "started";
  PamCheck check(s.Helper("touch " + started + "; cat >/dev/null; printf 'brightfolio-pam: right\\n'"));
  for (const std::string& typed : {std::string("right\nmore"), std::string("right\0more", 11), std::string(5000, 'x')}) {
    const Outcome o = CheckNow(check, typed);
    ASSERT_TRUE(o.right.has_value());
    EXPECT_FALSE(*o.right);
  }
  EXPECT_FALSE(std::ifstream(started).good()) << "a helper was started for it";
  EXPECT_TRUE(*CheckNow(check, "right").right) << "the stand-in itself says right";
}

TEST(PamCheck, AHelperThatHangsIsKilledAtTheLimitAndTheLoopRunsMeanwhile) {
  Stand s;
  const std::string pidFile = s.dir.path() + "pid";
  PamCheck check(s.Helper("echo $$ >" + pidFile + "; exec sleep 30"), 400);
  const Outcome o = CheckNow(check, "typed");
  ASSERT_TRUE(o.right.has_value());
  EXPECT_FALSE(*o.right);
  EXPECT_GE(o.ms, 300);  // a coarse timer may fire a little early
  EXPECT_LT(o.ms, 3000);
  EXPECT_GT(o.turns, 5) << "the event loop waited for the helper";
  const pid_t pid = std::stoi(s.Read("pid"));
  EXPECT_NE(::kill(pid, 0), 0) << "the hung helper lives on";
}

TEST(PamCheck, TheTypedTextComesOnStandardInputOnly) {
  Stand s;
  const std::string d = s.dir.path();
  PamCheck check(s.Helper("cat >" + d + "in; echo \"$@\" >" + d + "args; env >" + d + "env; "
                          "ls -l /proc/$$/fd >" + d + "fds; printf 'brightfolio-pam: wrong\\n'"));
  // A descriptor of the guard's that is not marked close-on-exec stays with the guard.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  char link[64] = {};
  ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(p[0])).c_str(), link, sizeof link - 1), 0);
  const Outcome o = CheckNow(check, "s3cret pass");
  ::close(p[0]);
  ::close(p[1]);
  ASSERT_TRUE(o.right.has_value());
  EXPECT_EQ(s.Read("in"), "s3cret pass\n");
  EXPECT_EQ(s.Read("args"), "\n");
  EXPECT_EQ(s.Read("env").find("s3cret"), std::string::npos);
  // The shell's own environment is PWD and the like only: nothing of the guard's.
  EXPECT_EQ(s.Read("env").find("HOME="), std::string::npos) << s.Read("env");
  EXPECT_EQ(s.Read("fds").find(link), std::string::npos) << link << " reached the helper:\n" << s.Read("fds");
}

TEST(PamCheck, ACancelledCheckNeverAnswersAndLeavesNoHelper) {
  Stand s;
  const std::string pidFile = s.dir.path() + "pid";
  PamCheck check(s.Helper("echo $$ >" + pidFile + "; exec sleep 30"));
  bool answered = false;
  check.Check("typed", [&](bool) { answered = true; });
  EXPECT_TRUE(check.Busy());
  for (int i = 0; i < 100 && s.Read("pid").empty(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  check.Cancel();
  EXPECT_FALSE(check.Busy());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(answered);
  ASSERT_FALSE(s.Read("pid").empty());
  EXPECT_NE(::kill(std::stoi(s.Read("pid")), 0), 0);
}

TEST(PamCheck, TheUserIsTheOneWhoRunsTheProgram) {
  PamCheck check{""};
  EXPECT_FALSE(check.UserName().empty());
}

}  // namespace
}  // namespace bf::qt

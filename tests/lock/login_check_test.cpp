// The login password in the check dialog, and the wait after wrong entries of either
// kind, on the virtual host with a scripted login check.
#include "lock/login_check.h"

#include <gtest/gtest.h>

#include "lock/password_check.h"
#include "support/check_rig.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

TEST(GuessDelay, TheFirstSlipIsFreeThenEachWrongEntryDoublesTheWaitUpToThirtySeconds) {
  GuessDelay d;
  EXPECT_EQ(d.WaitMs(0), 0);
  int64_t now = 1000;
  d.Failed(now);
  EXPECT_EQ(d.WaitMs(now), 0) << "a first slip of the finger";
  for (int64_t expected : {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}) {
    d.Failed(now);
    EXPECT_EQ(d.WaitMs(now), expected);
    EXPECT_EQ(d.WaitMs(now + expected - 1), 1);
    EXPECT_EQ(d.WaitMs(now + expected), 0);
    now += expected + 500;
  }
  for (int i = 0; i < 100; ++i) d.Failed(now);
  EXPECT_EQ(d.WaitMs(now), 30000) << "no overflow however many";
  d.Succeeded();
  EXPECT_EQ(d.WaitMs(now), 0);
  d.Failed(now);
  EXPECT_EQ(d.WaitMs(now), 0);
  d.Failed(now);
  EXPECT_EQ(d.WaitMs(now), 1000);
}

// The wait runs from when the box telling of the failure goes, once per failure: a box
// drawn late or left open does not shorten the time between two answers seen.
TEST(GuessDelay, TheWaitRunsFromWhenItsBoxWentOncePerFailure) {
  GuessDelay d;
  d.Seen(500);
  EXPECT_EQ(d.WaitMs(500), 0) << "no failure: nothing to wait for";
  d.Failed(0);
  d.Seen(100);
  EXPECT_EQ(d.WaitMs(100), 0) << "a first slip costs nothing, however late seen";
  d.Failed(1000);
  EXPECT_EQ(d.WaitMs(1000), 1000);
  d.Seen(1300);
  EXPECT_EQ(d.WaitMs(1300), 1000);
  EXPECT_EQ(d.WaitMs(2299), 1);
  EXPECT_EQ(d.WaitMs(2300), 0);
  d.Seen(5000);
  EXPECT_EQ(d.WaitMs(5000), 0) << "seen once per failure";
  d.Failed(6000);
  d.Seen(5999);
  EXPECT_EQ(d.WaitMs(6000), 2000) << "never shorter than from the failure";
}

TEST(GuessDelay, TheWaitIsToldInWholeSecondsRoundedUp) {
  EXPECT_EQ(WaitText(1000), "Please wait 1 second before trying again.");
  EXPECT_EQ(WaitText(1), "Please wait 1 second before trying again.");
  EXPECT_EQ(WaitText(1001), "Please wait 2 seconds before trying again.");
  EXPECT_EQ(WaitText(30000), "Please wait 30 seconds before trying again.");
  EXPECT_EQ(LoginPasswordText("bftest"), "Your password is the login password of bftest.");
}

// A protected run whose check asks for the login password. The record still holds
// an old password, which must count for nothing.
struct LoginRig : ::testing::Test, CheckRigBase {
  LoginRig() : CheckRigBase(1, true) {}
  void Enter(const std::string& typed) {
    Chk().Type("Text1", typed);
    Chk().PressEnter();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) host.pump.Yield();
  }
  // A wrong entry answered and its message dismissed.
  void Wrong(const std::string& typed) {
    Enter(typed);
    Settle();
    ASSERT_NE(Msg(), nullptr) << typed;
    EXPECT_EQ(Msg()->Text("Label1"), "Incorrect Password");
    Msg()->Click("Command1");
  }
  std::string Line() { return Chk().Showing("Label3") ? Chk().Text("Label3") : ""; }
};

TEST_F(LoginRig, TheLoginPasswordEndsTheRunAndTheStoredOneCountsForNothing) {
  check.Open();
  EXPECT_EQ(Line(), "Your password is the login password of bftest.");
  Wrong("Secret1");
  Enter("login-pw");
  Settle();
  EXPECT_EQ(host.login.checked, (std::vector<std::string>{"Secret1", "login-pw"}));
  EXPECT_TRUE(run.ExitRequested);
  EXPECT_TRUE(run.EndAllowed);
  EXPECT_FALSE(check.IsOpen());
}

TEST_F(LoginRig, WhileTheAnswerIsAwaitedTheCheckStaysAndHoldsTheInput) {
  host.login.answerAtOnce = false;
  check.Open();
  Enter("login-pw");
  EXPECT_TRUE(check.Checking());
  RunFor(3000);  // the event loop goes on meanwhile
  EXPECT_TRUE(check.IsOpen());
  EXPECT_EQ(host.desktop.grabHolder, "ChkPass");
  EXPECT_FALSE(run.ExitRequested);
  EXPECT_EQ(Chk().Text("Text1"), "login-pw");
  Chk().PressEnter();
  Chk().Click("OkButton");
  EXPECT_EQ(host.login.checked.size(), 1u) << "a second attempt while one is under way";
  host.login.Answer(true);
  EXPECT_TRUE(run.ExitRequested);
  EXPECT_FALSE(check.IsOpen());
}

TEST_F(LoginRig, WithoutALoginCheckEveryEntryIsWrong) {
  data.Password = "";
  PasswordCheck alone{host.platform, run, data};
  alone.Open();
  for (const std::string typed : {"", "login-pw"}) {
    Enter(typed);
    Settle();
    ASSERT_NE(Msg(), nullptr) << "'" << typed << "' was taken";
    Msg()->Click("Command1");
    RunFor(30000);
    if (!alone.IsOpen()) alone.Open();
  }
  EXPECT_FALSE(run.ExitRequested);
}

TEST_F(LoginRig, AnEntryBeforeTheWaitIsOverIsRefusedAndTheWaitIsShown) {
  check.Open();
  Wrong("slip");
  EXPECT_EQ(Line(), "Your password is the login password of bftest.") << "a first slip costs nothing";
  Wrong("guess1");
  EXPECT_EQ(Line(), "Please wait 1 second before trying again.");
  Enter("login-pw");
  Settle();
  EXPECT_EQ(Msg(), nullptr) << "a refused entry is no check";
  EXPECT_EQ(host.login.checked.size(), 2u);
  EXPECT_FALSE(run.ExitRequested);
  RunFor(GuessDelay::kFirstMs);
  EXPECT_EQ(Line(), "Your password is the login password of bftest.") << "the wait over";
  Wrong("guess2");
  EXPECT_EQ(Line(), "Please wait 2 seconds before trying again.");
  RunFor(1000);
  EXPECT_EQ(Line(), "Please wait 1 second before trying again.");
  Enter("login-pw");
  Settle();
  EXPECT_FALSE(run.ExitRequested);
  RunFor(1000);
  Enter("login-pw");
  Settle();
  EXPECT_TRUE(run.ExitRequested);
}

TEST_F(LoginRig, TheWaitOutlivesTheWindowAndClosingMidCheckCountsAsWrong) {
  check.Open();
  Wrong("slip");
  host.login.answerAtOnce = false;
  Enter("guess");
  check.Close();  // Cancel, Alt or the idle limit, while the answer is awaited
  EXPECT_EQ(host.login.cancels, 1);
  check.Open();
  EXPECT_EQ(Line(), "Please wait 1 second before trying again.");
  Enter("login-pw");
  EXPECT_EQ(host.login.checked.size(), 2u);
  RunFor(GuessDelay::kFirstMs);
  Enter("login-pw");
  EXPECT_EQ(host.login.checked.size(), 3u);
  host.login.Answer(true);
  EXPECT_TRUE(run.ExitRequested);
}

TEST_F(LoginRig, TheStoredPasswordWaitsToo) {
  data.LoginPassword = false;
  check.Open();
  EXPECT_EQ(Line(), "") << "no line for the stored password";
  Wrong("secret1");
  Wrong("secret2");
  Enter("Secret1");
  EXPECT_FALSE(run.ExitRequested) << "right, but before the wait was over";
  EXPECT_EQ(Line(), "Please wait 1 second before trying again.");
  RunFor(GuessDelay::kFirstMs);
  Enter("Secret1");
  EXPECT_TRUE(run.ExitRequested);
  EXPECT_TRUE(host.login.checked.empty());
}

TEST(ChkPassLayout, TheLineStandsWhereNoOtherControlDoes) {
  const FormLayout& l = ChkPassLayout();
  const ControlLayout* line = Row(l, "Label3");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->visible);
  const Rect& r = line->twips;
  EXPECT_GE(r.x, 0);
  EXPECT_LE(r.Right(), l.widthTw - 120);  // inside the frame
  for (const ControlLayout& c : l.controls) {
    if (&c == line) continue;
    const Rect& o = c.twips;
    const bool apart = r.Right() <= o.x || o.Right() <= r.x || r.Bottom() <= o.y || o.Bottom() <= r.y;
    EXPECT_TRUE(apart) << c.name;
  }
}

}  // namespace
}  // namespace bf::test

// The check dialog and its message window on the virtual host, alone and inside a
// protected run of the saver.
#include "lock/password_check.h"

#include <gtest/gtest.h>

#include "lock/guard.h"
#include "settings/data_file.h"
#include "support/check_rig.h"
#include "support/saver_harness.h"
#include "support/virtual_guard.h"

namespace bf::test {
namespace {

constexpr const char* kPassword = kCheckPassword;

// A protected run as the check dialog finds it, with OK clicked after the typing.
struct CheckRig : CheckRigBase {
  explicit CheckRig(int16_t passProt = 1) : CheckRigBase(passProt) {}
  void Enter(const std::string& typed) {
    Chk().Type("Text1", typed);
    Chk().Click("OkButton");
  }
  // The saver has everything back as it was before the dialog opened.
  void ExpectSaverRestored(const std::string& what) {
    EXPECT_FALSE(check.IsOpen()) << what;
    EXPECT_FALSE(check.MessageOpen()) << what;
    EXPECT_FALSE(run.PasswordDialogOpen) << what;
    EXPECT_TRUE(host.desktop.topmost) << what;
    EXPECT_EQ(host.desktop.grabHolder, "saver") << what;
    EXPECT_EQ(host.desktop.cursorCount, -1) << what;
  }
};

struct PasswordCheckTest : ::testing::Test, CheckRig {};

TEST_F(PasswordCheckTest, OpeningTakesOverFromTheSaver) {
  check.Open();
  ASSERT_TRUE(check.IsOpen());
  EXPECT_EQ(Chk().layout().caption, "Password Protection");
  EXPECT_EQ(Chk().Text("Text1"), "");
  EXPECT_EQ(Chk().Focused(), "Text1");
  EXPECT_TRUE(run.PasswordDialogOpen);
  EXPECT_FALSE(host.desktop.topmost);
  EXPECT_EQ(host.desktop.grabHolder, "ChkPass");
  EXPECT_EQ(host.desktop.cursorCount, 0);  // visible, one above the saver's count
  EXPECT_FALSE(run.ExitRequested);
}

TEST_F(PasswordCheckTest, OnlyTheExactPasswordEndsTheRun) {
  struct Case {
    const char* typed;
    bool right;
  } cases[] = {
      {"Secret1", true},   {"secret1", false}, {"SECRET1", false}, {"sECRET1", false},
      {"", false},         {"Secret", false},  {"Secret12", false}, {"Secret1 ", false},
      {" Secret1", false},
  };
  for (const auto& c : cases) {
    CheckRig r;
    r.check.Open();
    r.Enter(c.typed);
    EXPECT_EQ(r.run.ExitRequested, c.right) << c.typed;
    if (c.right) {
      r.ExpectSaverRestored(c.typed);
      continue;
    }
    ASSERT_NE(r.Msg(), nullptr) << c.typed;
    EXPECT_EQ(r.Msg()->layout().caption, "Password Check");
    EXPECT_EQ(r.Msg()->Text("Label1"), "Incorrect Password");
    EXPECT_TRUE(r.check.IsOpen()) << c.typed;
    EXPECT_TRUE(r.run.PasswordDialogOpen) << c.typed;
    EXPECT_EQ(r.host.desktop.grabHolder, "PassMsg") << c.typed;
    EXPECT_EQ(r.host.desktop.cursorCount, 1) << c.typed;  // one more for the message
  }
}

TEST_F(PasswordCheckTest, EnterInTheBoxPressesOk) {
  check.Open();
  Chk().Type("Text1", "wrong");
  Chk().PressEnter();
  ASSERT_NE(Msg(), nullptr);
  Msg()->PressEnter();  // the message's only button has the focus
  EXPECT_EQ(Msg(), nullptr);
  Chk().Type("Text1", kPassword);
  Chk().PressEnter();
  EXPECT_TRUE(run.ExitRequested);
  ExpectSaverRestored("after Enter");
}

TEST_F(PasswordCheckTest, MessageOkSelectsTheWholeEntryAgain) {
  struct Case {
    const char* typed;
    int chars;
  } cases[] = {{"", 0}, {"abc", 3}, {"passwort", 8}, {"\xC3\xA4\xC3\xB6\xC3\xBC", 3}};
  for (const auto& c : cases) {
    CheckRig r;
    r.check.Open();
    r.Chk().Type("Text1", c.typed);
    r.Chk().Click("OkButton");
    ASSERT_NE(r.Msg(), nullptr) << c.typed;
    r.Chk().SetFocus("OkButton");  // wherever the focus was left before
    r.Msg()->Click("Command1");
    EXPECT_EQ(r.Msg(), nullptr) << c.typed;
    ASSERT_TRUE(r.check.IsOpen()) << c.typed;
    EXPECT_EQ(r.Chk().Focused(), "Text1") << c.typed;
    EXPECT_EQ(r.Chk().Text("Text1"), c.typed);
    EXPECT_EQ(r.Chk().Selection("Text1"), std::make_pair(0, c.chars)) << c.typed;
    EXPECT_EQ(r.host.desktop.grabHolder, "ChkPass") << c.typed;
    EXPECT_EQ(r.host.desktop.cursorCount, 0) << c.typed;
    EXPECT_FALSE(r.run.ExitRequested) << c.typed;
  }
}

TEST_F(PasswordCheckTest, TheCheckBelowTheMessageIgnoresInput) {
  check.Open();
  Enter("wrong");
  ASSERT_NE(Msg(), nullptr);
  Chk().Type("Text1", kPassword);
  Chk().Click("OkButton");
  Chk().Click("CancelButton");
  Chk().PressKey("OkButton", 'X', true);
  EXPECT_FALSE(run.ExitRequested);
  EXPECT_TRUE(check.IsOpen());
  EXPECT_NE(Msg(), nullptr);
  EXPECT_EQ(host.desktop.cursorCount, 1);
}

// Every way of closing that is not the right password: the saver goes on as before.
TEST_F(PasswordCheckTest, ClosingWithoutThePasswordGivesTheSaverBack) {
  struct Case {
    const char* what;
    bool wrongEntryFirst;  // the message window is open when it closes
    std::function<void(CheckRig&)> close;
  } cases[] = {
      {"Cancel", false, [](CheckRig& r) { r.Chk().Click("CancelButton"); }},
      {"Alt+key on OK", false, [](CheckRig& r) { r.Chk().PressKey("OkButton", 'X', true); }},
      {"Alt+key on Cancel", false, [](CheckRig& r) { r.Chk().PressKey("CancelButton", 'F', true); }},
      {"Alt alone on OK", false, [](CheckRig& r) { r.Chk().PressKey("OkButton", kKeyAlt, true); }},
      {"window manager's close", false, [](CheckRig& r) { r.Chk().CloseByUser(); }},
      {"timeout", false, [](CheckRig& r) { r.RunFor(30000); }},
      {"timeout over the message", true, [](CheckRig& r) { r.RunFor(30000); }},
      {"shutdown", false, [](CheckRig& r) { r.check.Close(); }},
      {"shutdown over the message", true, [](CheckRig& r) { r.check.Close(); }},
      {"message closed by the window manager, then Cancel", true,
       [](CheckRig& r) {
         r.Msg()->CloseByUser();
         EXPECT_EQ(r.host.desktop.grabHolder, "ChkPass");
         EXPECT_EQ(r.host.desktop.cursorCount, 0);
         r.Chk().Click("CancelButton");
       }},
  };
  for (const auto& c : cases) {
    CheckRig r;
    r.check.Open();
    VirtualForm& form = r.Chk();
    if (c.wrongEntryFirst) {
      r.Enter("wrong");
      ASSERT_NE(r.Msg(), nullptr) << c.what;
    } else {
      form.Type("Text1", "half typed");
    }
    c.close(r);
    EXPECT_FALSE(r.run.ExitRequested) << c.what;
    r.ExpectSaverRestored(c.what);
    EXPECT_EQ(form.Text("Text1"), "") << c.what << ": the typed text outlived the dialog";
  }
}

TEST_F(PasswordCheckTest, OnlyAltOnTheButtonsCloses) {
  struct Case {
    const char* control;
    int key;
    bool alt, closes;
  } cases[] = {
      {"OkButton", 'A', true, true},     {"CancelButton", 'A', true, true},
      {"Text1", 'A', true, false},       {"OkButton", 'A', false, false},
      {"CancelButton", 'Q', false, false}, {"Text1", kKeyEnter, false, false},
  };
  for (const auto& c : cases) {
    CheckRig r;
    r.check.Open();
    r.Chk().PressKey(c.control, c.key, c.alt);
    EXPECT_EQ(!r.check.IsOpen(), c.closes) << c.control << " " << c.key << " alt " << c.alt;
    EXPECT_FALSE(r.run.ExitRequested);
  }
}

TEST_F(PasswordCheckTest, TimeoutCountsFromTheOpeningAndTypingDoesNotRestartIt) {
  check.Open();
  RunFor(10000);
  Chk().Type("Text1", "s");
  RunFor(10000);
  Chk().Type("Text1", "se");
  check.Open();  // brought forward: no fresh count either
  RunFor(9999);
  EXPECT_TRUE(check.IsOpen());
  RunFor(1);
  EXPECT_FALSE(check.IsOpen());
  ExpectSaverRestored("timeout");
}

TEST_F(PasswordCheckTest, AnEarlierOpeningsTimerDoesNotCutTheNextShort) {
  check.Open();
  RunFor(10000);
  Chk().Click("CancelButton");
  RunFor(10000);
  check.Open();
  RunFor(29999);  // 49.999 s after the first opening
  EXPECT_TRUE(check.IsOpen());
  RunFor(1);
  EXPECT_FALSE(check.IsOpen());
}

TEST_F(PasswordCheckTest, EveryOpeningStartsWithAnEmptyBox) {
  const std::function<void()> closers[] = {
      [this] { Chk().Click("CancelButton"); },
      [this] { RunFor(30000); },
      [this] {
        Enter("wrong");
        Msg()->Click("Command1");
        Chk().Click("CancelButton");
      },
  };
  for (const auto& close : closers) {
    check.Open();
    Chk().Type("Text1", "typed before");
    close();
    ASSERT_FALSE(check.IsOpen());
    check.Open();
    EXPECT_EQ(Chk().Text("Text1"), "");
    EXPECT_EQ(Chk().Focused(), "Text1");
    EXPECT_EQ(host.desktop.cursorCount, 0);
    Chk().Click("CancelButton");
  }
}

TEST_F(PasswordCheckTest, OpeningAgainOnlyBringsItForward) {
  check.Open();
  Chk().Type("Text1", "abc");
  const auto topmostCalls = host.desktop.topmostCalls.size();
  check.Open();
  check.Open();
  EXPECT_EQ(host.forms.created.size(), 1u);
  EXPECT_EQ(Chk().raises, 2);
  EXPECT_EQ(Chk().Text("Text1"), "abc");
  EXPECT_EQ(host.desktop.cursorCount, 0);
  EXPECT_EQ(host.desktop.topmostCalls.size(), topmostCalls);
  EXPECT_EQ(host.desktop.grabHolder, "ChkPass");

  // With the message up, the message stays in front and keeps the grab.
  Enter("wrong");
  check.Open();
  ASSERT_NE(Msg(), nullptr);
  EXPECT_EQ(Msg()->raises, 1);
  EXPECT_EQ(host.desktop.grabHolder, "PassMsg");
  EXPECT_EQ(host.desktop.cursorCount, 1);
}

TEST_F(PasswordCheckTest, AGrabThatFailsIsTriedAgainWhenBroughtForward) {
  host.forms.grabFails = true;
  check.Open();
  ASSERT_TRUE(check.IsOpen());
  EXPECT_EQ(host.desktop.grabHolder, "saver");  // never left without a grab
  host.forms.grabFails = false;
  check.Open();  // the saver got the key and brings the dialog forward
  EXPECT_EQ(host.desktop.grabHolder, "ChkPass");
}

// A window refused the grab leaves it with the window below and tries again once a
// second; a password is asked for only while this process holds the keyboard.
TEST(PasswordCheckGrab, ARefusedGrabIsTriedAgainAndNoPasswordIsAskedWithoutIt) {
  // Another program takes the keyboard (the window holding ours went off screen).
  const auto taken = [](CheckRig& r) {
    r.host.desktop.grabAvailable = false;
    r.host.desktop.grabbed = false;
    r.host.desktop.grabHolder.clear();
  };
  struct Case {
    const char* what;
    std::function<void(CheckRig&)> act;
    bool checkOpen;
    const char* holderMeanwhile;
    const char* holderOnceFree;  // a second after the grab can be had again
  } cases[] = {
      {"the check refused", [](CheckRig& r) { r.host.forms.grabFails = true; r.check.Open(); }, true, "saver", "ChkPass"},
      {"the message refused",
       [](CheckRig& r) {
         r.check.Open();
         r.host.forms.grabFails = true;
         r.Enter("wrong");
       },
       true, "ChkPass", "PassMsg"},
      {"the check refused it back from the message",
       [](CheckRig& r) {
         r.check.Open();
         r.Enter("wrong");
         r.host.forms.grabFails = true;
         r.Msg()->Click("Command1");
       },
       true, "saver", "ChkPass"},
      {"another program has the keyboard as the check opens",
       [&](CheckRig& r) {
         taken(r);
         r.check.Open();
       },
       false, "", "saver"},
      {"the saver refused it back as the check closes",
       [&](CheckRig& r) {
         r.check.Open();
         taken(r);
         r.Chk().Click("CancelButton");
       },
       false, "", "saver"},
  };
  for (const Case& c : cases) {
    CheckRig r;
    c.act(r);
    EXPECT_EQ(r.check.IsOpen(), c.checkOpen) << c.what;
    EXPECT_EQ(r.run.PasswordDialogOpen, c.checkOpen) << c.what;
    EXPECT_EQ(r.host.desktop.grabHolder, c.holderMeanwhile) << c.what;
    if (!c.checkOpen) {
      EXPECT_TRUE(r.host.desktop.topmost) << c.what;
      EXPECT_EQ(r.host.desktop.cursorCount, -1) << c.what;
    }
    r.host.forms.grabFails = false;
    r.host.desktop.grabAvailable = true;
    r.RunFor(1000);
    EXPECT_EQ(r.host.desktop.grabHolder, c.holderOnceFree) << c.what;
    EXPECT_FALSE(r.run.ExitRequested) << c.what;
    if (c.checkOpen) continue;
    r.check.Open();  // the next key: the check opens with the grab
    EXPECT_EQ(r.host.desktop.grabHolder, "ChkPass") << c.what;
    EXPECT_EQ(r.host.desktop.cursorCount, 0) << c.what;
  }
}

TEST(PasswordCheckUnprotected, ClosingLeavesTheGrabAlone) {
  CheckRig r(0);
  r.host.desktop.SetInputGrab(false);
  r.check.Open();
  r.Chk().Click("CancelButton");
  EXPECT_FALSE(r.host.desktop.grabbed);
  EXPECT_EQ(r.host.desktop.cursorCount, -1);
}

TEST(SamePassword, ComparesWholeTextsExactly) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abC", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("ab\0", 3), "ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SamePassword(c.a, c.b), c.same) << c.a << "/" << c.b;
}

// ---- inside a protected run of the saver ----------------------------------------

// The dialogs start-up opens, with the real password check behind them.
class CheckDialogs : public DialogHost {
 public:
  void OpenOptions() override {}
  bool OptionsLoaded() override { return false; }
  void CloseOptions() override {}
  void OpenPasswordCheck() override {
    ++opens;
    check->Open();
  }
  void ClosePasswordCheck() override { check->Close(); }
  std::unique_ptr<PasswordCheck> check;
  int opens = 0;
};

struct ProtectedRun : ::testing::Test {
  void Start() {
    h.AddPicture("A.BMP", 100, 80);
    h.AddPicture("B.BMP", 100, 80, 2);
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    h.WriteRecord(kPassword, 1);
    h.Create(dialogs, "/s");
    dialogs.check = h.MakePasswordCheck();
    h.saver->Load();
    t0 = h.NowMs();
  }
  // Runs fn at t0 + atMs.
  void At(int64_t atMs, std::function<void()> fn) { h.host.pump.At(t0 + atMs, std::move(fn)); }
  VirtualForm* Chk() { return h.host.forms.Find("ChkPass"); }
  VirtualForm* Msg() { return h.host.forms.Find("PassMsg"); }

  SaverHarness h;
  CheckDialogs dialogs;
  int64_t t0 = 0;
};

TEST_F(ProtectedRun, AWrongEntryIsRefusedAndTheRightOneEndsTheRun) {
  Start();
  bool opened = false, refused = false, hiddenMeanwhile = false;
  int32_t openCount = 0;
  At(500, [&] {
    hiddenMeanwhile = h.host.desktop.cursorCount < 0 && h.host.desktop.grabHolder == "saver";
    h.host.window.Key(InputTarget::Form1);
    opened = Chk() && Chk()->layout().caption == "Password Protection";
    openCount = h.host.desktop.cursorCount;
  });
  At(1000, [&] {
    Chk()->Type("Text1", "secret1");
    Chk()->Click("OkButton");
    refused = Msg() && Msg()->Text("Label1") == "Incorrect Password" && !h.saver->run().ExitRequested;
    Msg()->Click("Command1");
  });
  At(1500, [&] {
    Chk()->Type("Text1", kPassword);
    Chk()->Click("OkButton");
  });
  h.RunUntilFinished(t0 + 10000);
  EXPECT_TRUE(hiddenMeanwhile);
  EXPECT_TRUE(opened);
  EXPECT_EQ(openCount, 0);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(h.saver->run().ExitRequested);
  EXPECT_LT(h.NowMs(), t0 + 2000);  // ended by the password, not by the test's deadline
  EXPECT_FALSE(h.host.window.IsOpen());
  EXPECT_EQ(h.host.desktop.cursorCount, 0);  // as before the run
  EXPECT_FALSE(h.host.desktop.grabbed);
  EXPECT_FALSE(h.host.desktop.topmost);
}

TEST_F(ProtectedRun, CancelAndTimeoutLetTheSlideshowGoOn) {
  Start();
  std::vector<std::string> seen;
  At(500, [&] { h.host.window.Click(InputTarget::Form1); });
  At(800, [&] {
    Chk()->Type("Text1", "abc");
    Chk()->Click("CancelButton");
  });
  At(1000, [&] {
    seen.push_back(h.saver->run().PasswordDialogOpen ? "open" : "closed");
    seen.push_back(h.host.desktop.grabHolder);
    h.host.window.Key(InputTarget::Form1);
    seen.push_back(Chk() && Chk()->Text("Text1").empty() ? "empty" : "not empty");
    h.host.window.Key(InputTarget::Picture2);  // the saver cannot see it, but if it did
  });
  At(31500, [&] {
    seen.push_back(Chk() ? "still open" : "timed out");
    seen.push_back(std::to_string(h.host.desktop.cursorCount));
    seen.push_back(h.host.desktop.grabHolder);
    h.saver->Terminate();  // the test ends the run
  });
  h.RunUntilFinished(t0 + 60000);
  EXPECT_EQ(seen, (std::vector<std::string>{"closed", "saver", "empty", "timed out", "-1", "saver"}));
  EXPECT_EQ(dialogs.opens, 3);
  EXPECT_EQ(h.host.forms.created.size(), 2u);  // the third only brought it forward
  EXPECT_GT(h.host.imaging.loads.size(), 1u) << "the slideshow went on";
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

// The key that wakes the check in a protected run: what it types is the password's
// first character, so a user who types the password at once gets it right.
struct WakeRig {
  WakeRig() {
    data.Password = "secret";
    data.PassProt = 1;
    guard.Start();
  }
  VirtualForm* Chk() const {
    VirtualForm* f = host.forms.Find("ChkPass");
    return f && f->IsOpen() ? f : nullptr;
  }
  bool Finished() { return guard.Finished(); }

  VirtualHost host;
  RunState run;
  DataRecord data;
  VirtualLockScreen screen;
  VirtualSlideshow slideshow{host.pump};
  Guard guard{host.platform, run, data, host.SettingsDir(), screen, slideshow};
};

TEST(WakeKey, APrintableWakeKeyIsTheFirstCharacterOtherWakesTypeNothing) {
  struct Case {
    const char* what;
    std::function<void(VirtualLockScreen&)> wake;
    std::string first;  // the entry once the check is open
  } cases[] = {
      {"a letter", [](VirtualLockScreen& s) { s.Key("s"); }, "s"},
      {"a character of two bytes", [](VirtualLockScreen& s) { s.Key("\xC3\xA9"); }, "\xC3\xA9"},
      // The host tells these as keys that type nothing.
      {"Shift, F1, Return", [](VirtualLockScreen& s) { s.Key(); }, ""},
      {"a click", [](VirtualLockScreen& s) { s.Click(); }, ""},
      {"the pointer", [](VirtualLockScreen& s) { s.Move(10, 10), s.Move(30, 40); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WakeRig g;
    c.wake(g.screen);
    ASSERT_TRUE(g.Chk());
    EXPECT_EQ(g.Chk()->Text("Text1"), c.first);
    EXPECT_EQ(g.Chk()->Focused(), "Text1");
    EXPECT_EQ(g.Chk()->Selection("Text1"), std::make_pair(Utf8Length(c.first), 0)) << "the caret after it";
  }
}

TEST(WakeKey, ThePasswordTypedAtOnceEndsTheRunAndAWakeKeyIsNoFreeCharacter) {
  struct Case {
    const char* what;
    std::string wake, rest;
    bool ends;
  } cases[] = {
      {"typed at once, the first key waking", "s", "ecret", true},
      {"a key that types nothing, then the whole password", "", "secret", true},
      {"the first key typed again after waking", "s", "secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WakeRig g;
    g.screen.Key(c.wake);
    ASSERT_TRUE(g.Chk());
    g.Chk()->TypeMore("Text1", c.rest);
    g.Chk()->PressEnter();
    EXPECT_EQ(g.Finished(), c.ends);
    EXPECT_EQ(g.host.forms.Find("PassMsg") != nullptr, !c.ends) << "Incorrect Password";
  }
}

TEST(WakeKey, KeysOverTheCoversWhileTheCheckIsOpenAddToItButNotBehindTheMessage) {
  WakeRig g;
  g.screen.Key("s");
  // Keys the covers got before the check held the keyboard.
  g.screen.Key("e");
  g.screen.Key();
  g.screen.Key("c");
  ASSERT_TRUE(g.Chk());
  EXPECT_EQ(g.host.forms.created.size(), 1u) << "one check, brought forward";
  EXPECT_EQ(g.Chk()->Text("Text1"), "sec");
  g.Chk()->PressEnter();
  ASSERT_TRUE(g.host.forms.Find("PassMsg"));
  // The message is modal over the check: nothing reaches the entry below it.
  g.screen.Key("x");
  EXPECT_EQ(g.Chk()->Text("Text1"), "sec");
  EXPECT_EQ(g.host.forms.Find("PassMsg")->Focused(), "Command1");
  // Closed by Cancel, the check takes nothing typed; the next key opens a fresh one.
  g.host.forms.Find("PassMsg")->Click("Command1");
  g.Chk()->Click("CancelButton");
  ASSERT_FALSE(g.Chk());
  g.screen.Key("s");
  ASSERT_TRUE(g.Chk());
  EXPECT_EQ(g.Chk()->Text("Text1"), "s");
  EXPECT_FALSE(g.Finished());
}

TEST(WakeKey, EnterOverTheCoversPressesOKOnlyOnceTheCheckIsOpen) {
  // Enter that wakes the check is no entry.
  WakeRig g;
  g.screen.Enter();
  ASSERT_TRUE(g.Chk());
  EXPECT_FALSE(g.host.forms.Find("PassMsg"));
  EXPECT_EQ(g.Chk()->Text("Text1"), "");
  // The whole password and Enter, all before the check held the keyboard.
  WakeRig h;
  for (const char* c : {"s", "e", "c", "r", "e", "t"}) h.screen.Key(c);
  h.screen.Enter();
  EXPECT_TRUE(h.Finished());
  // A wrong one so typed says so, as in the box.
  WakeRig w;
  for (const char* c : {"s", "e", "x"}) w.screen.Key(c);
  w.screen.Enter();
  EXPECT_TRUE(w.host.forms.Find("PassMsg"));
  EXPECT_FALSE(w.Finished());
}

TEST_F(PasswordCheckTest, TypeAheadGoesOnlyIntoAnOpenCheckInFront) {
  check.TypeAhead("x");
  EXPECT_FALSE(check.IsOpen()) << "typing alone opens nothing";
  check.Open();
  check.TypeAhead("");
  EXPECT_EQ(Chk().Text("Text1"), "");
  check.TypeAhead("Sec");
  check.TypeAhead("ret1");
  EXPECT_EQ(Chk().Text("Text1"), kPassword);
  Chk().Click("OkButton");
  EXPECT_TRUE(run.ExitRequested);
}

}  // namespace
}  // namespace bf::test

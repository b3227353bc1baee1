// The set-password dialog on the virtual host: what it accepts and refuses, what it
// leaves in the boxes, and what it writes to the settings folder, in which order.
#include "dialogs/set_password.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

constexpr const char* kIni = "[tovan]\nDelayOption=3\n";
constexpr const char* kWrongCurrent = "Your Entry does not match the current Password";
constexpr const char* kMismatch = "Failed Password Verification";
constexpr const char* kBadLength = "Password length must be between 3 and 8 characters";

// A settings-dialog session as the set-password dialog finds it: the record read from
// the settings folder, both backup flags as given.
struct Rig {
  explicit Rig(const std::string& password = "", bool backupTaken = false) {
    s.SettingsDir = host.SettingsDir();
    record.Password = password;
    record.Reserved2 = "kept";
    flags.BackupTaken = flags.PasswordChanged = backupTaken;
    host.WriteIni(kIni);
    if (!password.empty()) host.dir.Write("config/tovan.dat", DataFile::Encode(record));
  }
  VirtualForm& Dlg() {
    VirtualForm* f = host.forms.Find("SetPasswd");
    if (!f) throw std::runtime_error("the set-password dialog is not open");
    return *f;
  }
  // Opens the dialog, fills the boxes that are enabled and presses OK.
  void Enter(const std::string& current, const std::string& fresh, const std::string& again) {
    dialog.Open();
    if (Dlg().Enabled("Text1")) Dlg().Type("Text1", current);
    Dlg().Type("Text2", fresh);
    Dlg().Type("Text3", again);
    Dlg().Click("OKBUTN");
  }
  // The data file as the next start-up will read it.
  DataRecord Stored() {
    DataRecord r;
    BackupFlags f;
    DataFile reader{host.files, host.messages, s, r, f};
    reader.ReadDataFile();
    return r;
  }
  DataRecord StoredBackup() { return DataFile::Decode(Bytes("tovandat.tmp")); }
  std::vector<uint8_t> Bytes(const std::string& name) {
    const std::string b = host.dir.Read("config/" + name);
    return {b.begin(), b.end()};
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(host.SettingsDir() + name); }
  // The dialog stayed open, wrote nothing and changed nothing in memory.
  void ExpectRefused(const std::string& password, const std::string& what) {
    EXPECT_TRUE(dialog.IsOpen()) << what;
    EXPECT_EQ(record.Password, password) << what;
    EXPECT_FALSE(flags.BackupTaken) << what;
    EXPECT_FALSE(flags.PasswordChanged) << what;
    EXPECT_EQ(Stored().Password, password) << what;
    EXPECT_FALSE(Exists("tovandat.tmp")) << what;
    EXPECT_FALSE(Exists("tovanini.tmp")) << what;
  }

  VirtualHost host;
  Settings s;
  DataRecord record;
  BackupFlags flags;
  DataFile data{host.files, host.messages, s, record, flags};
  SetPassword dialog{host.platform, data};
};

// The keys go through the boxes from the top, then OK and Cancel; the current
// password's box only where there is one to give.
TEST(SetPassword, TabGoesThroughTheBoxesThenTheButtons) {
  for (const std::string password : {"", "Secret1"}) {
    Rig r(password);
    r.dialog.Open();
    // The login password's box comes after the other five, which keep their order.
    std::vector<std::string> order = {"Text2", "Text3", "OKBUTN", "CANCBUTN", "Check1"};
    if (!password.empty()) order.insert(order.begin(), "Text1");
    EXPECT_EQ(r.Dlg().TabOrder(), order) << password;
  }
}

TEST(SetPassword, TheCurrentBoxIsOfferedOnlyWhenAPasswordExists) {
  for (const std::string password : {"", "Secret1"}) {
    Rig r(password);
    r.dialog.Open();
    ASSERT_TRUE(r.dialog.IsOpen());
    const bool has = !password.empty();
    EXPECT_EQ(r.Dlg().Enabled("Label1"), has) << password;
    EXPECT_EQ(r.Dlg().Enabled("Text1"), has) << password;
    EXPECT_EQ(r.Dlg().Focused(), has ? "Text1" : "Text2") << password;
    EXPECT_EQ(r.Dlg().shows, 1);
    for (const char* box : {"Text1", "Text2", "Text3"}) EXPECT_EQ(r.Dlg().Text(box), "") << box;
    // A disabled box cannot be typed into.
    EXPECT_EQ(r.Dlg().Type("Text1", "x"), has) << password;
  }
}

TEST(SetPassword, APasswordOfThreeToEightCharactersIsStored) {
  struct Case {
    const char *current, *fresh;
  } cases[] = {
      {"", "abc"},
      {"", "abcdefgh"},
      {"", "   "},                    // any characters
      {"", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // three characters in six bytes
      {"", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // 8 in 16
      {"Secret1", "Secret1"},          // the same again
      {"Secret1", "new"},
  };
  for (const auto& c : cases) {
    Rig r(c.current);
    r.record.PassProt = 1;  // as the settings dialog's box stands; the file still says 0
    r.Enter(c.current, c.fresh, c.fresh);
    EXPECT_FALSE(r.dialog.IsOpen()) << c.fresh;
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.fresh << ": " << r.host.messages.Texts()[0];
    EXPECT_EQ(r.record.Password, c.fresh);
    const DataRecord stored = r.Stored();
    EXPECT_EQ(stored.Password, c.fresh);
    EXPECT_EQ(stored.PassProt, 1) << c.fresh;
    EXPECT_EQ(stored.Reserved2, "kept") << c.fresh;
    EXPECT_TRUE(r.flags.BackupTaken) << c.fresh;
    EXPECT_TRUE(r.flags.PasswordChanged) << c.fresh;
  }
}

TEST(SetPassword, ALengthOutsideThreeToEightCharactersIsRefused) {
  const std::string cases[] = {
      "",
      "a",
      "ab",
      "abcdefghi",
      "\xC3\xA4\xC3\xB6",  // two characters, though four bytes
      "abcdefgh\xC3\xA4",  // nine characters
  };
  for (const std::string password : {"", "Secret1"})
    for (const auto& fresh : cases) {
      const std::string what = "'" + fresh + "' over '" + password + "'";
      Rig r(password);
      r.Enter(password, fresh, fresh);
      EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{kBadLength}) << what;
      EXPECT_EQ(r.host.messages.shown[0].title, kProgramTitle);
      EXPECT_EQ(r.Dlg().Text("Text1"), password) << what << ": the current entry stays";
      EXPECT_EQ(r.Dlg().Text("Text2"), "") << what;
      EXPECT_EQ(r.Dlg().Text("Text3"), "") << what;
      EXPECT_EQ(r.Dlg().Focused(), "Text2") << what;
      r.ExpectRefused(password, what);
    }
}

TEST(SetPassword, AWrongCurrentPasswordClearsAllThreeBoxes) {
  const std::string cases[] = {"", "secret1", "SECRET1", "Secret", "Secret1 ", " Secret1", "Secret12"};
  for (const auto& current : cases) {
    Rig r("Secret1");
    // A mismatched, too short new entry too: the current password is checked first.
    for (const char* again : {"newpass", "x"}) {
      r.host.messages.shown.clear();
      r.Enter(current, "newpass", again);
      EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{kWrongCurrent}) << current;
      for (const char* box : {"Text1", "Text2", "Text3"}) EXPECT_EQ(r.Dlg().Text(box), "") << current << " " << box;
      EXPECT_EQ(r.Dlg().Focused(), "Text1") << current;
      r.ExpectRefused("Secret1", current);
    }
  }
}

TEST(SetPassword, AVerificationThatDiffersIsRefused) {
  struct Case {
    const char *fresh, *again;
  } cases[] = {
      {"abcd", "abce"}, {"abcd", "ABCD"}, {"abcd", ""},  {"", "abcd"},
      {"abcd", "abcd "}, {"ab", "abc"},  // before the length is looked at
  };
  for (const std::string password : {"", "Secret1"})
    for (const auto& c : cases) {
      const std::string what = std::string(c.fresh) + "/" + c.again + " over '" + password + "'";
      Rig r(password);
      r.Enter(password, c.fresh, c.again);
      EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{kMismatch}) << what;
      EXPECT_EQ(r.Dlg().Text("Text1"), password) << what;
      EXPECT_EQ(r.Dlg().Text("Text2"), "") << what;
      EXPECT_EQ(r.Dlg().Text("Text3"), "") << what;
      EXPECT_EQ(r.Dlg().Focused(), "Text2") << what;
      r.ExpectRefused(password, what);
    }
}

TEST(SetPassword, ARefusedEntryCanBeCorrectedInTheSameWindow) {
  Rig r("Secret1");
  r.Enter("secret1", "abc", "abc");
  r.Dlg().Type("Text1", "Secret1");
  r.Dlg().Type("Text2", "ab");
  r.Dlg().Type("Text3", "ab");
  r.Dlg().Click("OKBUTN");
  r.Dlg().Type("Text2", "abc");
  r.Dlg().Type("Text3", "abc");
  r.Dlg().Click("OKBUTN");
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{kWrongCurrent, kBadLength}));
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.Stored().Password, "abc");
  EXPECT_EQ(r.host.forms.created.size(), 1u);
}

// Backup, then write, then the flags: the copies hold the files from before the change.
TEST(SetPassword, TheFirstChangeBacksUpTheOldFilesBeforeWriting) {
  Rig r("old1");
  r.Enter("old1", "new1", "new1");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_EQ(r.host.dir.Read("config/tovanini.tmp"), kIni);
  EXPECT_EQ(r.StoredBackup().Password, "old1");
  EXPECT_EQ(r.Stored().Password, "new1");
  EXPECT_TRUE(r.flags.BackupTaken);
  EXPECT_TRUE(r.flags.PasswordChanged);

  // A second change in the same session: the copies still hold the session's start.
  r.Enter("new1", "new2", "new2");
  EXPECT_EQ(r.StoredBackup().Password, "old1");
  EXPECT_EQ(r.Stored().Password, "new2");
}

TEST(SetPassword, NoDataFileYetBacksUpNoneAndCreatesIt) {
  Rig r;
  ASSERT_FALSE(r.Exists("tovan.dat"));
  r.Enter("", "first", "first");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_EQ(r.host.dir.Read("config/tovanini.tmp"), kIni);
  EXPECT_FALSE(r.Exists("tovandat.tmp"));
  EXPECT_EQ(r.Stored().Password, "first");
}

TEST(SetPassword, ABackupTakenEarlierInTheSessionIsNotReplaced) {
  Rig r("old1", /*backupTaken=*/true);
  r.host.dir.Write("config/tovanini.tmp", std::string("[tovan]\nDelayOption=9\n"));
  DataRecord earlier;
  earlier.Password = "start";
  r.host.dir.Write("config/tovandat.tmp", DataFile::Encode(earlier));
  r.Enter("old1", "new1", "new1");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_EQ(r.host.dir.Read("config/tovanini.tmp"), "[tovan]\nDelayOption=9\n");
  EXPECT_EQ(r.StoredBackup().Password, "start");
  EXPECT_EQ(r.Stored().Password, "new1");
}

// The new password never reaches the file: the one in use stays the stored one, and
// the dialog stays with the entry for another try.
TEST(SetPassword, AWriteThatFailsChangesNothingAndStays) {
  Rig r("old1");
  const auto before = r.Bytes("tovan.dat");
  r.host.files.readOnlyFolders.insert(r.host.SettingsDir());
  r.Enter("old1", "new1", "new1");
  EXPECT_EQ(r.host.messages.Texts(),
            (std::vector<std::string>{"Cannot copy settings files.", "Cannot write the password file."}));
  EXPECT_TRUE(r.dialog.IsOpen());
  EXPECT_EQ(r.record.Password, "old1");
  EXPECT_FALSE(r.flags.BackupTaken);
  EXPECT_FALSE(r.flags.PasswordChanged);
  EXPECT_EQ(r.Bytes("tovan.dat"), before);
  EXPECT_EQ(r.Dlg().Text("Text2"), "new1") << "the entry stays for another try";

  r.host.files.readOnlyFolders.clear();
  r.host.messages.shown.clear();
  r.Dlg().Click("OKBUTN");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.Stored().Password, "new1");
  EXPECT_EQ(r.StoredBackup().Password, "old1");
  EXPECT_TRUE(r.flags.PasswordChanged);
}

TEST(SetPassword, ClosingWithoutOkChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> close;
  } cases[] = {
      {"Cancel", [](Rig& r) { r.Dlg().Click("CANCBUTN"); }},
      {"Enter on Cancel", [](Rig& r) {
         r.Dlg().PressKey("CANCBUTN", 'X');
         r.Dlg().PressEnter();
       }},
      {"Escape in a box", [](Rig& r) { r.Dlg().PressEscape(); }},
      {"window manager's close", [](Rig& r) { r.Dlg().CloseByUser(); }},
      {"closed by the settings dialog", [](Rig& r) { r.dialog.Close(); }},
  };
  for (const auto& c : cases) {
    Rig r("old1");
    const auto before = r.Bytes("tovan.dat");
    r.dialog.Open();
    VirtualForm& form = r.Dlg();
    form.Type("Text1", "old1");
    form.Type("Text2", "new1");
    form.Type("Text3", "new1");
    c.close(r);
    EXPECT_FALSE(r.dialog.IsOpen()) << c.what;
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.what;
    EXPECT_EQ(r.Bytes("tovan.dat"), before) << c.what;
    EXPECT_FALSE(r.Exists("tovandat.tmp")) << c.what;
    EXPECT_FALSE(r.Exists("tovanini.tmp")) << c.what;
    EXPECT_EQ(r.record.Password, "old1") << c.what;
    EXPECT_FALSE(r.flags.BackupTaken) << c.what;
    EXPECT_FALSE(r.flags.PasswordChanged) << c.what;
    for (const char* box : {"Text1", "Text2", "Text3"})
      EXPECT_EQ(form.Text(box), "") << c.what << ": " << box << " outlived the window";
  }
}

TEST(SetPassword, TheTypedTextsGoWithTheWindowAfterOkToo) {
  Rig r("old1");
  r.dialog.Open();
  VirtualForm& form = r.Dlg();
  r.Enter("old1", "new1", "new1");
  ASSERT_FALSE(r.dialog.IsOpen());
  for (const char* box : {"Text1", "Text2", "Text3"}) EXPECT_EQ(form.Text(box), "") << box;
}

TEST(SetPassword, EnterInABoxPressesOk) {
  Rig r;
  r.dialog.Open();
  r.Dlg().Type("Text2", "abc");
  r.Dlg().Type("Text3", "abc");
  r.Dlg().PressEnter();
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.Stored().Password, "abc");
}

TEST(SetPassword, OpeningAgainOnlyBringsItForward) {
  Rig r;
  r.dialog.Open();
  r.Dlg().Type("Text2", "abc");
  r.dialog.Open();
  EXPECT_EQ(r.host.forms.created.size(), 1u);
  EXPECT_EQ(r.Dlg().raises, 1);
  EXPECT_EQ(r.Dlg().Text("Text2"), "abc");

  // Closed, it opens afresh with the state of the record as it is now.
  r.Dlg().Type("Text3", "abc");
  r.Dlg().Click("OKBUTN");
  r.dialog.Open();
  EXPECT_EQ(r.host.forms.created.size(), 2u);
  EXPECT_TRUE(r.Dlg().Enabled("Text1"));
  EXPECT_EQ(r.Dlg().Text("Text2"), "");
  EXPECT_EQ(r.Dlg().Focused(), "Text1");
}


// The login password chosen in the dialog: the settings store keeps the choice.
struct LoginChoice : Rig {
  explicit LoginChoice(const std::string& password = "") : Rig(password) {}
  SettingsStore store{host.profile, host.files, host.messages, host.desktop, s, data};
  SetPassword withStore{host.platform, data, &store};
  std::string Ini() { return host.dir.Read("config/tovan.INI"); }
  // Opens the dialog, gives the current password where asked, ticks the box, OK.
  void ChooseLogin(const std::string& current) {
    withStore.Open();
    if (Dlg().Enabled("Text1")) Dlg().Type("Text1", current);
    if (!(Dlg().Value("Check1") == 1)) Dlg().Click("Check1");
    Dlg().Click("OKBUTN");
  }
};

TEST(SetPasswordLogin, TheBoxStandsWhereNothingElseDoesAndTheOtherControlsKeepTheirPlaces) {
  const FormLayout& l = SetPasswdLayout();
  const ControlLayout* box = Row(l, "Check1");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->kind, ControlKind::CheckBox);
  EXPECT_EQ(box->caption, "&Use my login password");
  const Rect& r = box->twips;
  EXPECT_LE(r.Right(), l.widthTw - 120);
  for (const ControlLayout& c : l.controls) {
    if (&c == box) continue;
    const Rect& o = c.twips;
    EXPECT_TRUE(r.Right() <= o.x || o.Right() <= r.x || r.Bottom() <= o.y || o.Bottom() <= r.y) << c.name;
  }
  struct Place {
    const char* name;
    Rect twips;
  } places[] = {{"Label1", {360, 600, 1695, 255}},  {"Text1", {2280, 480, 2655, 375}},
                {"Label2", {360, 1440, 1455, 255}}, {"Text2", {2280, 1320, 2655, 375}},
                {"Label3", {360, 2160, 1095, 255}}, {"Text3", {2280, 2160, 2655, 375}},
                {"OKBUTN", {1200, 3240, 975, 375}}, {"CANCBUTN", {3480, 3240, 975, 375}}};
  for (const Place& p : places)
    for (const ControlLayout& c : l.controls)
      if (c.name == p.name) {
        EXPECT_EQ(c.twips, p.twips) << p.name;
      }
}

TEST(SetPasswordLogin, TickingItRemovesTheStoredPasswordOnceOkConfirms) {
  LoginChoice r("Secret12");
  r.withStore.Open();
  EXPECT_FALSE(r.Dlg().Value("Check1") == 1);
  r.Dlg().Click("Check1");
  EXPECT_FALSE(r.Dlg().Enabled("Text2")) << "no new password to type for the login password";
  EXPECT_FALSE(r.Dlg().Enabled("Text3"));
  EXPECT_EQ(r.Stored().Password, "Secret12") << "nothing changes before OK";
  r.Dlg().Type("Text1", "Secret12");
  r.Dlg().Click("OKBUTN");
  EXPECT_FALSE(r.withStore.IsOpen());
  EXPECT_TRUE(r.record.LoginPassword);
  EXPECT_EQ(r.record.Password, "");
  const std::vector<uint8_t> bytes = r.Bytes("tovan.dat");
  // Three reserved texts ("kept" among them), no password, nothing after the record.
  EXPECT_EQ(r.Stored().Password, "");
  EXPECT_EQ(r.Stored().Reserved2, "kept");
  EXPECT_EQ(bytes.size(), 14u) << "the old password's bytes stay after the record";
  EXPECT_NE(r.Ini().find("UseLoginPassword= 1"), std::string::npos) << r.Ini();
  EXPECT_TRUE(r.flags.BackupTaken);
  EXPECT_TRUE(r.flags.PasswordChanged);
  EXPECT_EQ(r.StoredBackup().Password, "Secret12") << "the settings dialog's Cancel can undo it";
  // The next start-up reads the choice.
  Settings s2;
  DataRecord rec2;
  BackupFlags f2;
  DataFile d2{r.host.files, r.host.messages, s2, rec2, f2};
  SettingsStore st2{r.host.profile, r.host.files, r.host.messages, r.host.desktop, s2, d2};
  st2.LoadSettings(r.host.SettingsDir());
  EXPECT_TRUE(rec2.LoginPassword);
  EXPECT_EQ(rec2.Password, "");
}

TEST(SetPasswordLogin, AWrongCurrentPasswordKeepsTheStoredOne) {
  LoginChoice r("Secret12");
  r.ChooseLogin("wrong");
  EXPECT_TRUE(r.withStore.IsOpen());
  EXPECT_EQ(r.host.messages.Texts().back(), kWrongCurrent);
  EXPECT_EQ(r.Stored().Password, "Secret12");
  EXPECT_FALSE(r.record.LoginPassword);
  EXPECT_EQ(r.Ini().find("UseLoginPassword"), std::string::npos);
}

TEST(SetPasswordLogin, UntickingItAsksForANewPasswordAsBefore) {
  LoginChoice r;
  r.ChooseLogin("");
  ASSERT_TRUE(r.record.LoginPassword);
  r.withStore.Open();
  EXPECT_TRUE(r.Dlg().Value("Check1") == 1);
  EXPECT_FALSE(r.Dlg().Enabled("Text1")) << "no stored password to give";
  r.Dlg().Click("Check1");
  EXPECT_TRUE(r.Dlg().Enabled("Text2"));
  r.Dlg().Type("Text2", "ab");
  r.Dlg().Type("Text3", "ab");
  r.Dlg().Click("OKBUTN");
  EXPECT_EQ(r.host.messages.Texts().back(), kBadLength);
  EXPECT_TRUE(r.record.LoginPassword) << "a refused entry changes nothing";
  r.Dlg().Type("Text2", "abc");
  r.Dlg().Type("Text3", "abc");
  r.Dlg().Click("OKBUTN");
  EXPECT_FALSE(r.withStore.IsOpen());
  EXPECT_FALSE(r.record.LoginPassword);
  EXPECT_EQ(r.Stored().Password, "abc");
  EXPECT_NE(r.Ini().find("UseLoginPassword= 0"), std::string::npos) << r.Ini();
}

}  // namespace
}  // namespace bf::test

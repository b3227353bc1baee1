// The settings dialog on the virtual host: its layout, the effect boxes and their
// cascades, what OK, Test and Cancel write or put back, the password and display time
// paths, damaged or unwritable settings, and configuration mode through the saver.
#include "dialogs/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "dialogs/saver_dialogs.h"
#include "dialogs/set_password.h"
#include "support/saver_harness.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

constexpr const char* kPlainIni = "[tovan]\nHomeDir=/opt/bf\nDelayOption=8\n";
constexpr const char* kConfirmText =
    "You have changed your Password Settings. Are you sure you want to cancel?";
constexpr const char* kWriteError = "Error while writing profile string";

std::string Slots(const std::vector<int>& enabledSlots) {
  std::string out;
  for (int slot = 0; slot < 25; ++slot) {
    const bool on = std::find(enabledSlots.begin(), enabledSlots.end(), slot) != enabledSlots.end();
    char key[8];
    std::snprintf(key, sizeof key, "Se%03d", slot);
    out += std::string(key) + "=" + (on ? "-1" : " 0") + "\n";
  }
  return out;
}

std::set<int> Range(int from, int to) {
  std::set<int> s;
  for (int i = from; i <= to; ++i) s.insert(i);
  return s;
}

// One configuration run as the dialog finds it: start-up has read the settings (the
// effect table too), then the dialog opens over the same records.
struct Rig : StoreRig {
  Rig() = default;
  explicit Rig(const std::string& ini) { host.WriteIni(ini); }

  // Start-up's reads, then the dialog's opening.
  bool Open() {
    s.SettingsDir = store.SettingsFolder();
    store.LoadSettings(s.SettingsDir);
    store.ReadWallpaperStyle(s.SettingsDir);
    store.ReadEffectFlags();
    return options.Open();
  }
  VirtualForm& Dlg() {
    VirtualForm* f = host.forms.Find("Options");
    if (!f) throw std::runtime_error("the settings dialog is not open");
    return *f;
  }
  bool Ticked(int box) { return Dlg().Value(EffectBoxName(box)) == 1; }
  std::set<int> TickedBoxes() {
    std::set<int> out;
    for (int i = 0; i < kEffectBoxes; ++i)
      if (Ticked(i)) out.insert(i);
    return out;
  }
  std::set<int> EnabledSlots() const {
    std::set<int> out;
    for (int slot = 0; slot < EffectCount; ++slot)
      if (s.EffectTable[size_t(slot)].Enabled == -1) out.insert(slot);
    return out;
  }
  void Click(int box) { ASSERT_TRUE(Dlg().Click(EffectBoxName(box))) << box; }
  // The values of [tovan] exactly as stored, blanks included.
  std::map<std::string, std::string> Stored() const {
    std::map<std::string, std::string> out;
    std::istringstream in(host.dir.Read("config/tovan.INI"));
    for (std::string line; std::getline(in, line);)
      if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
  }
  std::string Bytes(const std::string& name) const { return host.dir.Read("config/" + name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(host.SettingsDir() + name); }
  DataRecord StoredRecord() const { return DataFile::Decode(ToBytes(Bytes("tovan.dat"))); }
  static std::vector<uint8_t> ToBytes(const std::string& b) { return {b.begin(), b.end()}; }
  // Sets a password through the set-password dialog, as the user does.
  void SetPasswordTo(const std::string& password) {
    ASSERT_TRUE(Dlg().Click("SetPass"));
    VirtualForm* sp = host.forms.Find("SetPasswd");
    ASSERT_NE(sp, nullptr);
    if (sp->Enabled("Text1")) sp->Type("Text1", record.Password);
    sp->Type("Text2", password);
    sp->Type("Text3", password);
    sp->Click("OKBUTN");
    ASSERT_EQ(host.forms.Find("SetPasswd"), nullptr);
  }

  std::vector<std::string> links;  // the buttons that lead to other windows, in order
  SetPassword setPassword{host.platform, data};
  Options options{host.platform, store, data,
                  OptionsLinks{.setPassword =
                                   [this] {
                                     links.push_back("SetPass");
                                     setPassword.Open();
                                   },
                               .about = [this] { links.push_back("About"); },
                               .selectFolder = [this] { links.push_back("SelDir"); }}};
};

TEST(OptionsLayout, TheEffectBoxes) {
  struct Row {
    int index;
    const char* caption;
    Rect twips;
    std::vector<int> slots;
    int16_t single;
  } rows[] = {
      {0, "None", {5400, 840, 735, 255}, {0}, 0},
      {1, "Curtains", {360, 480, 975, 255}, {1, 7}, 2},
      {2, "Blocks", {360, 840, 855, 255}, {2, 6}, 3},
      {3, "Slides", {360, 1200, 975, 255}, {5}, 6},
      {4, "Strips", {360, 1560, 975, 255}, {10, 11}, 11},
      {5, "Diamond", {360, 1920, 975, 255}, {9}, 10},
      {6, "Blinds", {360, 2280, 975, 255}, {3, 4}, 4},
      {7, "Spiral", {1920, 480, 975, 255}, {16}, 17},
      {8, "Diagonal", {1920, 840, 975, 255}, {17, 18, 19}, 18},
      {9, "Float", {1920, 1920, 975, 255}, {8}, 9},
      {10, "Multiple Float", {1920, 2280, 1455, 255}, {14}, 15},
      {11, "Float Fill", {3600, 480, 975, 255}, {15}, 16},
      {12, "Flying Images", {3600, 840, 1335, 255}, {12}, 13},
      {13, "Flying Images 2", {3585, 1200, 1440, 255}, {13}, 14},
      {14, "Zoom", {3585, 1560, 975, 255}, {20}, 21},
      {15, "Corner Zoom 1", {3585, 1920, 1395, 255}, {21}, 22},
      {16, "Corner Zoom 2", {3585, 2280, 1395, 255}, {22}, 23},
      {17, "All", {5415, 465, 600, 255}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 0},
      {18, "Circle - Out", {1920, 1200, 1095, 255}, {23}, 24},
      {19, "Raindrops", {1920, 1560, 975, 255}, {24}, 25},
  };
  const LayoutIndex index(OptionsLayout());
  for (const Row& r : rows) {
    const EffectBox& b = EffectBoxes()[size_t(r.index)];
    EXPECT_STREQ(b.caption, r.caption);
    EXPECT_EQ(b.twips, r.twips) << r.caption;
    EXPECT_EQ(b.covers, r.slots) << r.caption;
    EXPECT_EQ(b.single, r.single) << r.caption;
    const ControlLayout& c = index[EffectBoxName(r.index)];
    EXPECT_EQ(c.kind, ControlKind::CheckBox) << r.caption;
    EXPECT_EQ(c.caption, r.caption);
    EXPECT_EQ(c.twips, r.twips) << r.caption;
    EXPECT_EQ(c.frame, "Frame6") << r.caption;
  }
}

TEST(OptionsLayout, EachEffectNumberTicksItsBox) {
  const std::map<int, int> boxOf = {
      {1, 0},   {2, 1},   {8, 1},   {3, 2},   {7, 2},   {6, 3},   {11, 4},  {12, 4},  {10, 5},
      {4, 6},   {5, 6},   {17, 7},  {18, 8},  {19, 8},  {20, 8},  {9, 9},   {15, 10}, {16, 11},
      {13, 12}, {14, 13}, {21, 14}, {22, 15}, {23, 16}, {24, 18}, {25, 19},
  };
  ASSERT_EQ(boxOf.size(), 25u);
  for (const auto& [effect, box] : boxOf) EXPECT_EQ(EffectBoxFor(effect), box) << effect;
  for (int bad : {0, 26, 99, -1}) EXPECT_EQ(EffectBoxFor(bad), -1) << bad;
}

TEST(Options, LoadTicksTheBoxesOfTheEnabledSlots) {
  struct Case {
    const char* what;
    std::string ini;
    std::set<int> boxes;
    std::set<int> slots;
  } cases[] = {
      {"no enabled effect slot", "[tovan]\n" + Slots({0}), {0}, {0}},
      {"no enabled slot at all", "[tovan]\n" + Slots({}), {0}, {0}},
      {"only slot 7 (the second curtain)", "[tovan]\n" + Slots({7}), {1}, {1, 7}},
      {"half of Blinds", "[tovan]\n" + Slots({3}), {6}, {3, 4}},
      {"Diagonal's first slot with None's", "[tovan]\n" + Slots({0, 18}), {8}, {17, 18, 19}},
      // Every slot enabled ticks every box but "All" and "None".
      {"no settings file", "", [] { auto s = Range(1, 19); s.erase(17); return s; }(), Range(1, 24)},
  };
  for (const Case& c : cases) {
    Rig r(c.ini);
    ASSERT_TRUE(r.Open()) << c.what;
    EXPECT_EQ(r.TickedBoxes(), c.boxes) << c.what;
    EXPECT_EQ(r.EnabledSlots(), c.slots) << c.what;
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.what;
  }
}

TEST(Options, EffectBoxClicksCascade) {
  const std::set<int> allBoxes = [] { auto s = Range(1, 19); return s; }();
  struct Case {
    const char* what;
    std::vector<int> start;   // effect slots enabled at start-up
    std::vector<int> clicks;  // boxes clicked in turn
    std::set<int> boxes;
    std::set<int> slots;
  } cases[] = {
      {"All", {16}, {17}, allBoxes, Range(1, 24)},
      {"All from None", {}, {17}, allBoxes, Range(1, 24)},
      {"All, then Spiral unticked", {16}, {17, 7},
       [&] { auto s = allBoxes; s.erase(17), s.erase(7); return s; }(),
       [] { auto s = Range(1, 24); s.erase(16); return s; }()},
      {"All unticked keeps the others", {16}, {17, 17}, [&] { auto s = allBoxes; s.erase(17); return s; }(), Range(1, 24)},
      {"None with several ticked", {1, 5, 16, 23}, {0}, {0}, {0}},
      {"None unticked by hand", {}, {0}, {}, {}},
      {"a box after None", {}, {8}, {8}, {17, 18, 19}},
      {"a box unticked", {1, 7, 16}, {1}, {7}, {16}},
  };
  for (const Case& c : cases) {
    Rig r("[tovan]\n" + Slots(c.start));
    ASSERT_TRUE(r.Open()) << c.what;
    for (int box : c.clicks) r.Click(box);
    EXPECT_EQ(r.TickedBoxes(), c.boxes) << c.what;
    EXPECT_EQ(r.EnabledSlots(), c.slots) << c.what;
  }
}

TEST(Options, OkStoresTheEffectChoice) {
  struct Case {
    const char* what;
    std::vector<int> start;
    std::vector<int> clicks;
    std::set<int> slots;
    const char* seOption;
  } cases[] = {
      {"only Diagonal", {}, {8}, {17, 18, 19}, " 18"},
      {"only Raindrops", {3, 4}, {19, 6}, {24}, " 25"},
      {"two boxes", {}, {8, 19}, {17, 18, 19, 24}, " 99"},
      {"only None", {2, 6}, {0}, {0}, " 1"},
      {"All", {}, {17}, Range(1, 24), " 99"},
      {"Curtains from its second slot", {7}, {}, {1, 7}, " 2"},
  };
  for (const Case& c : cases) {
    Rig r("[tovan]\n" + Slots(c.start));
    ASSERT_TRUE(r.Open()) << c.what;
    for (int box : c.clicks) r.Click(box);
    ASSERT_TRUE(r.Dlg().Click("OK_button"));
    EXPECT_FALSE(r.options.IsOpen()) << c.what;
    EXPECT_EQ(r.EnabledSlots(), c.slots) << c.what;
    const auto stored = r.Stored();
    EXPECT_EQ(stored.at("SeOption"), c.seOption) << c.what;
    for (int slot = 0; slot < EffectCount; ++slot) {
      char key[8];
      std::snprintf(key, sizeof key, "Se%03d", slot);
      EXPECT_EQ(stored.at(key), c.slots.count(slot) ? "-1" : " 0") << c.what << " " << key;
    }
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.what;
  }
}

TEST(Options, OkWritesEverySetting) {
  Rig r("[tovan]\nDelayFactor=5\nDelayOption=8\nImgOrder=1\nEnlargeImage=0\nImgDir=/pics/\nUseDemoImgs=0\n");
  ASSERT_TRUE(r.Open());
  r.Dlg().Scroll("HScroll2", 9);
  EXPECT_EQ(r.s.DelayFactor, 9) << "the speed changes at once";
  r.Dlg().Scroll("HScroll1", 45);
  EXPECT_EQ(r.s.DelayOption, 8) << "the display time waits for OK";
  r.Dlg().Click("Ord_Rand_Opt");
  EXPECT_EQ(r.s.ImgOrder, OrderRandom) << "the order changes at once";
  EXPECT_EQ(r.Dlg().Value("Ord_Alpha_Opt"), 0);
  r.Dlg().Click("EnlargeImageCheck");
  r.Dlg().PressEnter();  // OK is the default button
  EXPECT_FALSE(r.options.IsOpen());
  const auto stored = r.Stored();
  EXPECT_EQ(stored.at("DelayFactor"), " 9");
  EXPECT_EQ(stored.at("DelayOption"), " 45");
  EXPECT_EQ(stored.at("ImgOrder"), " 2");
  EXPECT_EQ(stored.at("EnlargeImage"), " 1");
  EXPECT_EQ(stored.at("ImgDir"), "/pics/");
  EXPECT_EQ(stored.at("UseDemoImgs"), " 0");
  EXPECT_EQ(r.StoredRecord().PassProt, 0);
}

// OK and Test each replace the settings file once, with exactly what the keys written
// one by one in the dialog's order would have left: lines it had stay where they were
// (their line ends too), new keys follow in that order.
TEST(Options, OkAndTestReplaceTheFileOnceWithWhatKeyByKeyWritesWouldLeave) {
  const std::string ini =
      "; kept as it is\r\n[tovan]\r\nDelayOption=8\r\nImgDir=/pics/\r\nSe003= 0\r\nOther=x\r\n"
      "[csound]\r\nSoundOff= 1\r\n";
  for (const char* button : {"OK_button", "Command5"}) {
    SCOPED_TRACE(button);
    Rig r(ini);
    ASSERT_TRUE(r.Open());
    r.Dlg().Scroll("HScroll1", 45);
    r.Dlg().Scroll("HScroll2", 3);
    r.Click(kBoxNone);
    r.Click(8);  // Diagonal alone
    r.Dlg().Click("Ord_Rand_Opt");
    r.Dlg().Click("EnlargeImageCheck");
    r.host.files.writes.clear();
    ASSERT_TRUE(r.Dlg().Click(button));
    const std::string path = r.host.SettingsDir() + "tovan.INI";
    EXPECT_EQ(std::count(r.host.files.writes.begin(), r.host.files.writes.end(), path), 1);

    TempDir one;
    one.Write("tovan.INI", ini);
    const std::string single = one.path() + "tovan.INI";
    auto put = [&](const std::string& key, int16_t v) {
      ASSERT_TRUE(r.host.profile.Write("tovan", key, SettingsStore::NumberText(v), single));
    };
    put("DelayOption", 45);
    put("DelayFactor", 3);
    put("UseDemoImgs", -1);
    put("ImgOrder", OrderRandom);
    put("SeOption", 18);
    for (int slot = 0; slot < EffectCount; ++slot)
      put(SettingsStore::SlotKey(slot), slot >= 17 && slot <= 19 ? -1 : 0);
    ASSERT_TRUE(r.host.profile.Write("tovan", "ImgDir", "/pics/", single));
    put("EnlargeImage", 1);
    EXPECT_EQ(r.Bytes("tovan.INI"), one.Read("tovan.INI"));
    EXPECT_TRUE(r.host.messages.shown.empty());
  }
}

// The password file that cannot be written: reported, and the window stays with what
// the user chose; the settings file, written before it, holds the choice already.
TEST(Options, OkGoesNoFurtherWhenThePasswordFileCannotBeWritten) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  std::filesystem::remove(r.host.SettingsDir() + "tovan.dat");
  std::filesystem::create_directory(r.host.SettingsDir() + "tovan.dat");  // cannot be replaced
  r.Dlg().Scroll("HScroll1", 30);
  r.Dlg().Click("OK_button");
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Cannot write the password file."});
  EXPECT_TRUE(r.options.IsOpen());
  EXPECT_EQ(r.Stored().at("DelayOption"), " 30");

  std::filesystem::remove(r.host.SettingsDir() + "tovan.dat");
  r.host.messages.shown.clear();
  r.Dlg().Click("OK_button");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.options.IsOpen()) << "OK again, once the file can be written";
  EXPECT_TRUE(r.Exists("tovan.dat"));
}

TEST(Options, DisplayTimeAtEitherEndOfTheBar) {
  for (int seconds : {2, 180}) {
    Rig r(kPlainIni);
    ASSERT_TRUE(r.Open());
    r.Dlg().Scroll("HScroll1", seconds);
    r.Dlg().Click("OK_button");
    EXPECT_EQ(r.Stored().at("DelayOption"), " " + std::to_string(seconds));
    Rig again;
    again.host.WriteIni(r.Bytes("tovan.INI"));
    ASSERT_TRUE(again.Open()) << seconds;
    EXPECT_EQ(again.Dlg().Text("DispTime"), DisplayTimeText(seconds, 9));
    EXPECT_TRUE(r.host.messages.shown.empty()) << seconds;
    EXPECT_TRUE(again.host.messages.shown.empty()) << seconds;
  }
}

TEST(Options, TheScrollBarsStayInTheirRanges) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  r.Dlg().Scroll("HScroll1", 500);
  EXPECT_EQ(r.Dlg().Value("HScroll1"), 180);
  r.Dlg().Scroll("HScroll2", -3);
  EXPECT_EQ(r.Dlg().Value("HScroll2"), 1);
  EXPECT_EQ(r.s.DelayFactor, 1);
}

TEST(Options, DisplayTimeTexts) {
  Rig r("[tovan]\nDelayOption=8\n");
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.Dlg().Text("DispTime"), "         8");  // nine blanks at opening
  r.Dlg().Scroll("HScroll1", 120);
  EXPECT_EQ(r.Dlg().Text("DispTime"), "          120");  // ten while moving
  r.Dlg().Click("OK_button");
  Rig again;
  again.host.WriteIni(r.Bytes("tovan.INI"));
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.Dlg().Text("DispTime"), "         120");
}

TEST(Options, AStoredDisplayTimeOutOfRangeEndsTheProgram) {
  struct Case {
    int16_t stored;
    const char* message;
  } cases[] = {
      {200, "Invalid Display Time Option -  200"},
      {1, "Invalid Display Time Option -  1"},
      {0, "Invalid Display Time Option -  0"},
      {-5, "Invalid Display Time Option - -5"},
      {181, "Invalid Display Time Option -  181"},
  };
  for (const Case& c : cases) {
    Rig r("[tovan]\nDelayOption=" + std::to_string(c.stored) + "\n");
    EXPECT_FALSE(r.Open()) << c.stored;
    EXPECT_FALSE(r.options.IsOpen());
    EXPECT_EQ(r.host.forms.Find("Options"), nullptr);
    ASSERT_EQ(r.host.messages.shown.size(), 1u);
    EXPECT_EQ(r.host.messages.shown[0].text, c.message);
    EXPECT_EQ(r.host.messages.shown[0].title, kProgramTitle);
    EXPECT_EQ(r.host.messages.shown[0].buttons, MsgButtons::Ok);
  }
}

TEST(Options, ProtectionNeedsAStoredPassword) {
  struct Case {
    const char* what;
    std::string password;
    bool tick;
    int16_t stored;
  } cases[] = {
      {"ticked, no password", "", true, 0},
      {"ticked, a password", "abc", true, 1},
      {"unticked, a password", "abc", false, 0},
  };
  for (const Case& c : cases) {
    Rig r(kPlainIni);
    DataRecord rec;
    rec.Password = c.password;
    r.host.dir.Write("config/tovan.dat", DataFile::Encode(rec));
    ASSERT_TRUE(r.Open());
    EXPECT_FALSE(r.Dlg().Enabled("SetPass")) << c.what;
    if (c.tick) r.Dlg().Click("SetProt");
    EXPECT_EQ(r.Dlg().Enabled("SetPass"), c.tick) << "Set Password follows the box: " << c.what;
    r.Dlg().Click("OK_button");
    EXPECT_EQ(r.StoredRecord().PassProt, c.stored) << c.what;
    EXPECT_EQ(r.StoredRecord().Password, c.password) << c.what;
  }
}

// The login password stands in for a stored one: protection stays on without it.
TEST(Options, WithTheLoginPasswordProtectionNeedsNoStoredPassword) {
  Rig r(std::string(kPlainIni) + "UseLoginPassword= 1\n");
  r.host.dir.Write("config/tovan.dat", DataFile::Encode(DataRecord{}));
  ASSERT_TRUE(r.Open());
  r.Dlg().Click("SetProt");
  r.Dlg().Click("OK_button");
  EXPECT_EQ(r.StoredRecord().PassProt, 1);
  EXPECT_EQ(r.StoredRecord().Password, "");
}

TEST(Options, ProtectionOnShowsTickedWithSetPasswordEnabled) {
  Rig r(kPlainIni);
  DataRecord rec;
  rec.Password = "abc";
  rec.PassProt = 1;
  r.host.dir.Write("config/tovan.dat", DataFile::Encode(rec));
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.Dlg().Value("SetProt"), 1);
  EXPECT_TRUE(r.Dlg().Enabled("SetPass"));
  r.Dlg().Click("SetPass");
  EXPECT_EQ(r.links, (std::vector<std::string>{"SetPass"}));
  EXPECT_NE(r.host.forms.Find("SetPasswd"), nullptr) << "the set-password dialog opens beside it";
  EXPECT_TRUE(r.options.IsOpen());
}

TEST(Options, Nt4FlagHidesThePasswordAndTheTestRun) {
  Rig r("[tovan]\nNT4_Flag=-1\n");
  ASSERT_TRUE(r.Open());
  for (const char* c : {"Frame2", "SetProt", "SetPass", "Command5"}) {
    EXPECT_FALSE(r.Dlg().Showing(c)) << c;
    EXPECT_FALSE(r.Dlg().Enabled(c)) << c;
  }
  EXPECT_FALSE(r.Dlg().Click("SetProt"));
  EXPECT_FALSE(r.Dlg().Click("Command5"));
  EXPECT_TRUE(r.host.launcher.launches.empty());
  for (const char* c : {"Frame3", "HScroll1", "OK_button", "Command3"}) EXPECT_TRUE(r.Dlg().Showing(c)) << c;
}

TEST(Options, OpeningCreatesAMissingDataFileOnly) {
  Rig r(kPlainIni);
  ASSERT_FALSE(r.Exists("tovan.dat"));
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.Bytes("tovan.dat"), std::string(10, '\0')) << "an empty record";

  Rig kept(kPlainIni);
  const std::string bytes("\x01\x00q" "\x00\x00\x00\x00\x00\x00\x00\x00\x00" "tail", 16);
  kept.host.dir.Write("config/tovan.dat", bytes);
  ASSERT_TRUE(kept.Open());
  EXPECT_EQ(kept.Bytes("tovan.dat"), bytes);
}

TEST(Options, TestThenCancelPutsBothFilesBack) {
  Rig r("[tovan]\nHomeDir=/opt/bf\nDelayOption=8\n" + Slots({1, 7}));
  DataRecord rec;
  rec.Password = "abc";
  rec.PassProt = 1;
  r.host.dir.Write("config/tovan.dat", DataFile::Encode(rec));
  const std::string ini = r.Bytes("tovan.INI"), dat = r.Bytes("tovan.dat");
  ASSERT_TRUE(r.Open());
  r.Click(17);
  r.Dlg().Click("SetProt");  // protection off
  r.Dlg().Scroll("HScroll1", 30);
  ASSERT_TRUE(r.Dlg().Click("Command5"));
  EXPECT_TRUE(r.options.IsOpen()) << "the dialog stays for the test run";
  ASSERT_EQ(r.host.launcher.launches.size(), 1u);
  EXPECT_EQ(r.host.launcher.launches[0].program, "tovan1.exe");
  EXPECT_TRUE(r.host.launcher.launches[0].args.empty());
  EXPECT_EQ(r.Stored().at("DelayOption"), " 30") << "the test run reads what was written";
  EXPECT_EQ(r.StoredRecord().PassProt, 0);
  EXPECT_TRUE(r.flags.BackupTaken);

  // A second test run backs up nothing new: the backup still holds the first state.
  r.Dlg().Scroll("HScroll1", 40);
  r.Dlg().Click("Command5");
  EXPECT_EQ(r.Bytes("tovanini.tmp"), ini);

  r.Dlg().Click("Cancel_button");
  EXPECT_FALSE(r.options.IsOpen());
  EXPECT_EQ(r.Bytes("tovan.INI"), ini);
  EXPECT_EQ(r.Bytes("tovan.dat"), dat);
  EXPECT_TRUE(r.host.messages.shown.empty()) << "no question without a password change";
}

// The copies live while the window is open: whichever way it closes after a Test,
// they are gone once the files are back (or, after OK, kept as written), unless
// putting them back failed.
TEST(Options, TheBackupCopiesGoWhenTheWindowCloses) {
  struct Case {
    const char* how;
    std::function<void(Rig&)> close;
    const char* delayOption;  // as stored afterwards
  } cases[] = {
      {"OK", [](Rig& r) { r.Dlg().Click("OK_button"); }, " 30"},
      {"Cancel", [](Rig& r) { r.Dlg().Click("Cancel_button"); }, "8"},
      {"the window manager's close", [](Rig& r) { r.Dlg().CloseByUser(); }, "8"},
      {"the program's end", [](Rig& r) { r.options.Close(); }, "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Rig r(kPlainIni);
    ASSERT_TRUE(r.Open());
    r.Dlg().Scroll("HScroll1", 30);
    r.Dlg().Click("Command5");
    ASSERT_TRUE(r.Exists("tovanini.tmp"));
    ASSERT_TRUE(r.Exists("tovandat.tmp"));
    c.close(r);
    EXPECT_FALSE(r.options.IsOpen());
    EXPECT_FALSE(r.Exists("tovanini.tmp"));
    EXPECT_FALSE(r.Exists("tovandat.tmp"));
    EXPECT_EQ(r.Stored().at("DelayOption"), c.delayOption);
    EXPECT_TRUE(r.host.messages.shown.empty());
  }
  // A copy that could not be put back is all that is left of the old settings.
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  r.Dlg().Scroll("HScroll1", 30);
  r.Dlg().Click("Command5");
  std::filesystem::remove(r.host.SettingsDir() + "tovan.INI");
  std::filesystem::create_directory(r.host.SettingsDir() + "tovan.INI");
  r.Dlg().Click("Cancel_button");
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Cannot Restore Settings files."});
  EXPECT_EQ(r.Bytes("tovanini.tmp"), kPlainIni);
  EXPECT_TRUE(r.Exists("tovandat.tmp"));
}

TEST(Options, ATestRunThatCannotStartSaysSoAndStays) {
  Rig r(kPlainIni);
  r.host.launcher.fails = true;
  ASSERT_TRUE(r.Open());
  r.Dlg().Click("Command5");
  ASSERT_EQ(r.host.launcher.launches.size(), 1u);
  EXPECT_EQ(r.host.launcher.launches[0].program, "tovan1.exe");
  ASSERT_EQ(r.host.messages.shown.size(), 1u);
  EXPECT_NE(r.host.messages.shown[0].text.find("tovan1.exe"), std::string::npos);
  EXPECT_TRUE(r.options.IsOpen());
  EXPECT_TRUE(r.flags.BackupTaken) << "what it wrote can still be cancelled";
}

TEST(Options, CancelAfterAPasswordChangeAsksFirst) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  const std::string ini = r.Bytes("tovan.INI"), dat = r.Bytes("tovan.dat");
  r.Dlg().Click("SetProt");
  r.SetPasswordTo("secret");
  ASSERT_TRUE(r.flags.PasswordChanged);
  ASSERT_EQ(r.StoredRecord().Password, "secret");

  r.host.messages.answers = {MsgAnswer::No};
  r.Dlg().Click("Cancel_button");
  ASSERT_EQ(r.host.messages.shown.size(), 1u);
  const ShownMessage& m = r.host.messages.shown[0];
  EXPECT_EQ(m.text, kConfirmText);
  EXPECT_EQ(m.title, "Confirm Cancelation");
  EXPECT_EQ(m.buttons, MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(m.icon, MsgIcon::Question);
  EXPECT_TRUE(r.options.IsOpen()) << "No stays in the dialog";
  EXPECT_EQ(r.StoredRecord().Password, "secret") << "and puts nothing back";

  r.host.messages.answers = {MsgAnswer::Yes};
  r.Dlg().PressEscape();  // Escape is Cancel
  EXPECT_FALSE(r.options.IsOpen());
  EXPECT_EQ(r.Bytes("tovan.INI"), ini);
  EXPECT_EQ(r.Bytes("tovan.dat"), dat);
}

TEST(Options, TheKeyboardAloneReachesEveryControl) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.Dlg().Focused(), "OK_button");
  const std::vector<std::string> order = r.Dlg().TabOrder();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"OK_button", "Cancel_button", "Command4"}));
  std::set<std::string> want;
  for (const ControlLayout& c : OptionsLayout().controls)
    if (TakesFocus(c.kind) && r.Dlg().Showing(c.name) && r.Dlg().Enabled(c.name)) want.insert(c.name);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), want);
  EXPECT_EQ(order.size(), want.size()) << "each once";
  EXPECT_FALSE(want.count("SetPass")) << "disabled until protection is ticked";
  // Tab to the first effect box, Space-like click on it, Escape cancels.
  for (int i = 0; i < 3; ++i) r.Dlg().PressTab();
  EXPECT_EQ(r.Dlg().Focused(), EffectBoxName(1));
  for (size_t i = 3; i < order.size(); ++i) r.Dlg().PressTab();
  EXPECT_EQ(r.Dlg().Focused(), "OK_button") << "round to the start";
  r.Dlg().PressEscape();
  EXPECT_FALSE(r.options.IsOpen());
}

TEST(Options, TheOtherButtonsOpenTheirWindows) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  r.Dlg().Click("Command4");
  r.Dlg().Click("Command3");
  EXPECT_EQ(r.links, (std::vector<std::string>{"About", "SelDir"}));
  EXPECT_TRUE(r.options.IsOpen());
}

TEST(Options, TheWindowManagersCloseIsCancel) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  const std::string ini = r.Bytes("tovan.INI"), dat = r.Bytes("tovan.dat");
  r.Dlg().Scroll("HScroll1", 99);
  r.Dlg().Click("Command5");
  r.Dlg().Click("SetProt");
  r.SetPasswordTo("secret");
  r.host.messages.answers = {MsgAnswer::No};
  r.Dlg().CloseByUser();
  EXPECT_TRUE(r.options.IsOpen()) << "it asks first, and No stays";
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{kConfirmText}));
  r.host.messages.answers = {MsgAnswer::Yes};
  r.Dlg().CloseByUser();
  EXPECT_FALSE(r.options.IsOpen());
  EXPECT_EQ(r.Bytes("tovan.INI"), ini);
  EXPECT_EQ(r.Bytes("tovan.dat"), dat);
}

TEST(Options, TheProgramsEndPutsBackWhatWasNotConfirmed) {
  Rig r(kPlainIni);
  ASSERT_TRUE(r.Open());
  const std::string ini = r.Bytes("tovan.INI"), dat = r.Bytes("tovan.dat");
  r.Dlg().Scroll("HScroll1", 99);
  r.Dlg().Click("Command5");
  r.Dlg().Click("SetProt");
  r.SetPasswordTo("secret");
  r.options.Close();
  EXPECT_FALSE(r.options.IsOpen());
  EXPECT_EQ(r.Bytes("tovan.INI"), ini);
  EXPECT_EQ(r.Bytes("tovan.dat"), dat);
  EXPECT_TRUE(r.host.messages.shown.empty()) << "nobody is left to answer";
}

TEST(Options, DemoImagesFollowTheHiddenBox) {
  for (const char* stored : {"-1", "0", "1"}) {
    Rig r(std::string("[tovan]\nUseDemoImgs=") + stored + "\n");
    ASSERT_TRUE(r.Open());
    const bool on = std::string(stored) != "0";
    EXPECT_EQ(r.Dlg().Value("Check1"), on ? 1 : 0) << stored;
    EXPECT_FALSE(r.Dlg().Showing("Check1"));
    EXPECT_FALSE(r.Dlg().Click("Check1")) << "the user cannot reach it";
    r.Dlg().Click("OK_button");
    EXPECT_EQ(r.Stored().at("UseDemoImgs"), on ? "-1" : " 0") << stored;
  }
}

TEST(Options, ConfirmingAnImageFolderTurnsTheDemoImagesOff) {
  Rig r("[tovan]\nUseDemoImgs=-1\n");
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.Dlg().Value("Check1"), 1);
  r.options.UntickDemoImages();
  EXPECT_EQ(r.Dlg().Value("Check1"), 0);
  EXPECT_EQ(r.s.UseDemoImgs, 0);
  r.Dlg().Click("OK_button");
  EXPECT_EQ(r.Stored().at("UseDemoImgs"), " 0");
  r.s.UseDemoImgs = -1;
  r.options.UntickDemoImages();  // the settings dialog has closed
  EXPECT_EQ(r.s.UseDemoImgs, 0);
}

std::string RandomBytes(uint32_t seed, size_t n) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen());
  return s;
}

TEST(Options, DamagedSettingsFilesStillOpenTheDialog) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // A settings file of random bytes beside a good data file.
    {
      Rig r;
      r.host.dir.Write("config/tovan.INI", RandomBytes(seed, 4096));
      DataRecord rec;
      rec.Password = "abc";
      rec.Reserved1 = "keep";
      const std::vector<uint8_t> good = DataFile::Encode(rec);
      r.host.dir.Write("config/tovan.dat", good);
      if (!r.Open()) {
        // A random line that happens to read as a display time out of range.
        EXPECT_EQ(r.host.messages.shown.size(), 1u) << seed;
        continue;
      }
      r.Click(17);
      r.Dlg().Click("OK_button");
      EXPECT_FALSE(r.options.IsOpen()) << seed;
      EXPECT_EQ(r.StoredRecord().Password, "abc") << seed;
      EXPECT_EQ(r.StoredRecord().Reserved1, "keep") << seed;
      EXPECT_EQ(r.Stored().count("SeOption"), 1u) << seed;
    }
    // A data file of random bytes beside a good settings file.
    {
      Rig r(kPlainIni);
      r.host.dir.Write("config/tovan.dat", RandomBytes(seed, 64 + seed));
      ASSERT_TRUE(r.Open()) << seed;
      r.Dlg().Click("SetProt");
      r.Dlg().Click("Command5");
      r.Dlg().Click("Cancel_button");
      EXPECT_FALSE(r.options.IsOpen()) << seed;
      EXPECT_EQ(r.Stored().at("HomeDir"), "/opt/bf") << seed;
      EXPECT_EQ(r.Bytes("tovan.dat"), RandomBytes(seed, 64 + seed)) << "put back as it was";
    }
  }
}

TEST(Options, AnUnwritableSettingsFolderIsReportedNotFatal) {
  Rig r(kPlainIni);
  r.host.files.readOnlyFolders.insert(r.host.SettingsDir());
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.host.messages.shown.size(), 1u) << "the missing data file cannot be made";
  EXPECT_EQ(r.host.messages.shown[0].text, "Cannot write the password file.");
  r.host.messages.shown.clear();

  r.Dlg().Click("Command5");
  EXPECT_EQ(r.host.messages.Texts(),
            (std::vector<std::string>{"Cannot copy settings files.", kWriteError}))
      << "the settings and the password file refused for one reason: one report";
  EXPECT_TRUE(r.options.IsOpen());
  EXPECT_TRUE(r.host.launcher.launches.empty()) << "no test run of settings not stored";

  for (int press = 0; press < 2; ++press) {
    r.host.messages.shown.clear();
    r.Dlg().Click("OK_button");
    EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{kWriteError}) << "once per OK";
    EXPECT_TRUE(r.options.IsOpen()) << "what could not be stored is still in the window";
  }
  EXPECT_EQ(r.Bytes("tovan.INI"), kPlainIni) << "the old file stands";
}

// Configuration mode through the saver: the dialogs wired as the program wires them.
struct ConfigRun {
  explicit ConfigRun(const std::string& commandLine, const std::string& ini = kPlainIni) {
    h.host.WriteIni(ini);
    h.Create(dialogs, commandLine);
    dialogs.Attach(h.host.platform, run, h.saver->store(), h.saver->dataFile());
    h.saver->Load();
  }
  VirtualForm* Dlg(const char* name = "Options") { return h.host.forms.Find(name); }
  SaverHarness h;
  RunState run;
  SaverDialogs dialogs;
};

TEST(ConfigurationMode, EveryTextButTheRunSwitchOpensTheDialog) {
  for (const char* args : {"/c", "/C", "/p 1234", "/a", "/c:5678", "settings"}) {
    ConfigRun c(args);
    ASSERT_NE(c.Dlg(), nullptr) << args;
    EXPECT_EQ(c.Dlg()->layout().caption, "Settings");
    EXPECT_FALSE(c.h.host.window.IsOpen()) << args;
    EXPECT_FALSE(c.h.saver->Finished()) << "the dialog keeps the program running: " << args;
    c.Dlg()->Click("OK_button");
    EXPECT_TRUE(c.h.saver->Finished()) << "closing the last window ends it: " << args;
  }
}

TEST(ConfigurationMode, AWindowItOpenedOutlivesIt) {
  ConfigRun c("/c");
  c.Dlg()->Click("Command4");
  ASSERT_NE(c.Dlg("About"), nullptr);
  c.Dlg()->Click("Cancel_button");
  EXPECT_EQ(c.Dlg(), nullptr);
  EXPECT_FALSE(c.h.saver->Finished()) << "the about box is still open";
  c.Dlg("About")->Click("Ok");
  EXPECT_TRUE(c.h.saver->Finished());
}

TEST(ConfigurationMode, AStoredDisplayTimeOutOfRangeEndsAtOnce) {
  ConfigRun c("/c", "[tovan]\nDelayOption=200\n");
  EXPECT_EQ(c.Dlg(), nullptr);
  EXPECT_EQ(c.h.host.messages.Texts(), (std::vector<std::string>{"Invalid Display Time Option -  200"}));
  EXPECT_TRUE(c.h.saver->Finished());
}

TEST(ConfigurationMode, ASecondInstanceShowsNothing) {
  SaverHarness h;
  RunState run;
  SaverDialogs dialogs;
  h.host.desktop.locksHeldElsewhere.insert(std::string("brightfolio") + kSettingsLockSuffix);
  h.Create(dialogs, "/c");
  dialogs.Attach(h.host.platform, run, h.saver->store(), h.saver->dataFile());
  h.saver->Load();
  EXPECT_TRUE(h.host.forms.created.empty());
  EXPECT_TRUE(h.saver->Finished());
}

TEST(ConfigurationMode, ATerminationSignalDuringTheOpeningsMessageEndsIt) {
  SaverHarness h;
  RunState run;
  SaverDialogs dialogs;
  h.host.WriteIni(kPlainIni);
  h.host.files.readOnlyFolders.insert(h.host.SettingsDir());  // the data file cannot be made
  h.Create(dialogs, "/c");
  dialogs.Attach(h.host.platform, run, h.saver->store(), h.saver->dataFile());
  h.host.messages.whileOpen = [&] { h.saver->Terminate(); };
  h.saver->Load();
  h.host.messages.whileOpen = nullptr;
  ASSERT_FALSE(h.host.messages.shown.empty());
  h.RunUntilFinished(10'000);
  EXPECT_TRUE(h.saver->Finished());
  EXPECT_EQ(h.host.forms.Find("Options"), nullptr);
}

TEST(ConfigurationMode, TheProgramsEndClosesEveryWindowAndPutsTheFilesBack) {
  ConfigRun c("/c");
  const std::string ini = c.h.host.dir.Read("config/tovan.INI");
  c.Dlg()->Scroll("HScroll1", 77);
  c.Dlg()->Click("Command5");
  c.Dlg()->Click("Command4");
  c.h.saver->Terminate();
  c.h.RunUntilFinished(10'000);
  EXPECT_EQ(c.Dlg(), nullptr);
  EXPECT_EQ(c.Dlg("About"), nullptr);
  EXPECT_EQ(c.h.host.dir.Read("config/tovan.INI"), ini);
}

}  // namespace
}  // namespace bf::test

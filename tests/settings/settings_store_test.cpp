#include <gtest/gtest.h>

#include <climits>

#include <filesystem>
#include <random>

#include "settings/data_file.h"
#include "settings/settings.h"
#include "support/virtual_host.h"

namespace bf {
namespace {

using test::VirtualHost;

// Passes every call to the host's profile and remembers the keys asked for.
class RecordingProfile : public Profile {
 public:
  explicit RecordingProfile(Profile& inner) : inner_(inner) {}
  std::optional<std::string> Read(const std::string& section, const std::string& key,
                                  const std::string& file) override {
    reads.push_back(section + "/" + key);
    return inner_.Read(section, key, file);
  }
  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override {
    writes.push_back(section + "/" + key + "=" + value);
    return inner_.Write(section, key, value, file);
  }
  std::vector<std::string> reads, writes;

 private:
  Profile& inner_;
};

struct Rig {
  VirtualHost host;
  RecordingProfile profile{host.profile};
  Settings s;
  DataRecord record;
  BackupFlags flags;
  DataFile data{host.files, host.messages, s, record, flags};
  SettingsStore store{profile, host.files, host.messages, host.desktop, s, data};

  Rig() { s.SettingsDir = store.GetWindowsDir(); }
  // What the saver window does at start-up.
  void StartUp() {
    s.SettingsDir = store.GetWindowsDir();
    store.LoadSettings(s.SettingsDir);
    store.ReadWallpaperStyle(s.SettingsDir);
    store.ReadEffectFlags();
  }
  std::string Ini() const { return host.dir.Read("config/tovan.INI"); }
  bool IniExists() const { return std::filesystem::exists(host.SettingsDir() + "tovan.INI"); }
};

std::string SlotKey(int slot) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Se%03d", slot);
  return buf;
}

TEST(SettingsStoreTest, SettingsFolderEndsInOneSlash) {
  struct Case {
    std::string folder, want;
  } cases[] = {{"/home/u/.config/brightfolio", "/home/u/.config/brightfolio/"},
               {"/home/u/.config/brightfolio/", "/home/u/.config/brightfolio/"},
               {"/", "/"},
               {"/" + std::string(300, 'd'), "/" + std::string(300, 'd') + "/"}};
  for (const auto& c : cases) {
    Rig rig;
    rig.host.desktop.settingsFolder = c.folder;
    EXPECT_EQ(rig.store.GetWindowsDir(), c.want);
  }
}

TEST(SettingsStoreTest, NoSettingsFileGivesTheDefaults) {
  Rig rig;
  rig.StartUp();
  const Settings& s = rig.s;
  EXPECT_EQ(s.SettingsDir, rig.host.SettingsDir());
  EXPECT_EQ(s.ImgDir, rig.host.SettingsDir());
  EXPECT_EQ(s.HomeDir, "");
  EXPECT_EQ(s.SeOption, RandomEffect);
  EXPECT_EQ(s.DelayFactor, 5);
  EXPECT_EQ(s.DelayOption, 8);
  EXPECT_EQ(s.UseDemoImgs, -1);
  EXPECT_EQ(s.ImgOrder, 1);
  EXPECT_EQ(s.NT4_Flag, 0);
  EXPECT_EQ(s.WPCreateDate, "");
  EXPECT_EQ(s.WPCreateType, 0);
  EXPECT_EQ(s.EnlargeImage, 0);
  EXPECT_EQ(s.WPStyle, 0);
  EXPECT_EQ(s.SoundOff, 0);
  EXPECT_EQ(s.EnabledEffectCount, 25);
  for (const auto& slot : s.EffectTable) EXPECT_EQ(slot.Enabled, -1);
  EXPECT_EQ(rig.record.Password, "");
  EXPECT_EQ(rig.record.PassProt, 0);
  EXPECT_TRUE(rig.host.messages.shown.empty());
  EXPECT_FALSE(rig.IniExists()) << "reading must not create the file";

  rig.s.DelayFactor = 7;
  rig.store.SaveDelayFactor();
  ASSERT_TRUE(rig.IniExists());
  EXPECT_NE(rig.Ini().find("DelayFactor= 7"), std::string::npos) << rig.Ini();
  EXPECT_TRUE(rig.host.messages.shown.empty());
}

TEST(SettingsStoreTest, NumbersAreStoredWithABlankForTheSign) {
  struct Case {
    int16_t v;
    const char* line;
  } cases[] = {{5, "DelayOption= 5"},         {0, "DelayOption= 0"},
               {-1, "DelayOption=-1"},        {180, "DelayOption= 180"},
               {32767, "DelayOption= 32767"}, {-32768, "DelayOption=-32768"}};
  for (const auto& c : cases) {
    Rig rig;
    rig.s.DelayOption = c.v;
    rig.store.SaveDelayOption();
    EXPECT_NE(rig.Ini().find(c.line), std::string::npos) << rig.Ini();
    Settings fresh;
    rig.s = fresh;
    rig.StartUp();
    EXPECT_EQ(rig.s.DelayOption, c.v);
  }
}

// Each save writes its own key, and start-up reads back what was saved.
TEST(SettingsStoreTest, EverySaveIsReadBackAtStartUp) {
  Rig rig;
  rig.s.DelayFactor = 9;
  rig.s.DelayOption = 120;
  rig.s.UseDemoImgs = 0;
  rig.s.ImgOrder = OrderRandom;
  rig.s.SeOption = 17;
  rig.s.EnlargeImage = 1;
  rig.s.WPCreateType = 1;
  rig.s.WPCreateDate = "03-04-2021";
  rig.s.ImgDir = "/home/u/Pictures/Holiday 2021/";
  rig.s.SoundOff = 1;
  for (int i = 0; i < EffectCount; ++i) rig.s.EffectTable[i].Enabled = i == 16 ? -1 : 0;
  const Settings saved = rig.s;
  rig.store.SaveDelayFactor();
  rig.store.SaveDelayOption();
  rig.store.SaveUseDemoImgs();
  rig.store.SaveImgOrder();
  rig.store.SaveSeOption();
  rig.store.SaveEnlargeImage();
  rig.store.SaveWPCreateType();
  rig.store.SaveWPCreateDate();
  rig.store.SaveImgDir();
  rig.store.SaveSoundOff();
  rig.store.SaveEffectFlags();
  ASSERT_TRUE(rig.host.messages.shown.empty());

  rig.s = Settings{};
  rig.s.SettingsDir = rig.store.GetWindowsDir();
  rig.store.LoadSettings(rig.s.SettingsDir);
  EXPECT_EQ(rig.s.SeOption, 17) << "the dialog sees the stored choice";
  rig.store.ReadEffectFlags();
  const Settings& s = rig.s;
  EXPECT_EQ(s.DelayFactor, 9);
  EXPECT_EQ(s.DelayOption, 120);
  EXPECT_EQ(s.UseDemoImgs, 0);
  EXPECT_EQ(s.ImgOrder, OrderRandom);
  EXPECT_EQ(s.SeOption, 17);  // the one enabled slot, 16, gives 17
  EXPECT_EQ(s.EnabledEffectCount, 1);
  EXPECT_EQ(s.EnlargeImage, 1);
  EXPECT_EQ(s.WPCreateType, 1);
  EXPECT_EQ(s.WPCreateDate, "03-04-2021");
  EXPECT_EQ(s.ImgDir, saved.ImgDir);
  EXPECT_EQ(s.SoundOff, 1);
  for (int i = 0; i < EffectCount; ++i)
    EXPECT_EQ(s.EffectTable[i].Enabled, saved.EffectTable[i].Enabled);
  // The profile may tidy the file, but each slot goes out as a number text, in order.
  std::vector<std::string> slotWrites(rig.profile.writes.end() - EffectCount,
                                      rig.profile.writes.end());
  for (int i = 0; i < EffectCount; ++i)
    EXPECT_EQ(slotWrites[i], "tovan/" + SlotKey(i) + (i == 16 ? "=-1" : "= 0"));
}

TEST(SettingsStoreTest, EffectFlagsChooseTheEffect) {
  struct Case {
    const char* name;
    std::map<int, std::string> stored;  // slots not listed are " 0"; "-" means missing
    int16_t seOption, count;
  } cases[] = {
      {"all disabled", {}, 2, 1},
      {"one slot missing", {{7, "-"}}, 8, 1},
      {"one slot -1", {{24, "-1"}}, 25, 1},
      {"first slot missing", {{0, "-"}}, 1, 1},
      {"1 is not enabled", {{3, "1"}, {4, "1"}, {12, "-1"}}, 13, 1},
      {"two enabled", {{2, "-"}, {9, "-1"}}, RandomEffect, 2},
      {"not a number keeps the default", {{5, "abc"}}, 6, 1},
      {"empty value counts as missing", {{11, ""}}, 12, 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    std::string ini = "[tovan]\nSeOption= 4\n";
    for (int slot = 0; slot < EffectCount; ++slot) {
      auto it = c.stored.find(slot);
      if (it == c.stored.end())
        ini += SlotKey(slot) + "= 0\n";
      else if (it->second != "-")
        ini += SlotKey(slot) + "=" + it->second + "\n";
    }
    rig.host.WriteIni(ini);
    rig.StartUp();
    EXPECT_EQ(rig.s.SeOption, c.seOption) << c.name;
    EXPECT_EQ(rig.s.EnabledEffectCount, c.count) << c.name;
    for (int slot = 0; slot < EffectCount; ++slot) {
      auto it = c.stored.find(slot);
      // Only a stored 1 is kept as a number other than 0 or -1 here.
      int16_t want = it == c.stored.end() ? 0 : it->second == "1" ? 1 : -1;
      EXPECT_EQ(rig.s.EffectTable[slot].Enabled, want) << c.name << " slot " << slot;
    }
  }
}

TEST(SettingsStoreTest, StoredEffectChoiceIsValidated) {
  struct Case {
    const char* stored;  // nullptr: no key
    int16_t want;
  } cases[] = {{"0", 2}, {"26", 2},    {"-5", 2},     {"99", 99},  {"25", 25},
               {"1", 1}, {" 7", 7},    {"98", 2},     {"100", 2},  {"abc", 2},
               {"", 2},  {nullptr, 2}, {"-32768", 2}, {"32767", 2}};
  for (const auto& c : cases) {
    Rig rig;
    rig.host.WriteIni(c.stored ? std::string("[tovan]\nSeOption=") + c.stored + "\n" : "");
    rig.store.LoadSettings(rig.s.SettingsDir);
    EXPECT_EQ(rig.s.SeOption, c.want) << (c.stored ? c.stored : "(missing)");
  }
}

// Whatever a number key holds, loading goes on and a bad value gives that key's default.
TEST(SettingsStoreTest, ValuesThatAreNotNumbersGiveTheDefault) {
  struct Key {
    const char* key;
    int16_t Settings::*field;
    int16_t dflt;
  } keys[] = {
      {"DelayFactor", &Settings::DelayFactor, 5},   {"DelayOption", &Settings::DelayOption, 8},
      {"UseDemoImgs", &Settings::UseDemoImgs, -1},  {"ImgOrder", &Settings::ImgOrder, 1},
      {"NT4_Flag", &Settings::NT4_Flag, 0},         {"WPCreateType", &Settings::WPCreateType, 0},
      {"EnlargeImage", &Settings::EnlargeImage, 0}, {"WPStyle", &Settings::WPStyle, 0}};
  struct Value {
    const char* text;
    std::optional<int16_t> number;  // nullopt: the default
  } values[] = {{"abc", {}},   {"12x", {}},      {"99999", {}},     {"", {}},
                {"32768", {}}, {"-32769", {}},   {"- 5", {}},       {"1 2", {}},
                {"0x10", {}},  {"1e3", {}},      {"-", {}},         {"99999999999999999999", {}},
                {"3", 3},      {"   12", 12},    {"-1", -1},        {"+4", 4},
                {"007", 7},    {"32767", 32767}, {"-32768", -32768}};
  for (const auto& k : keys)
    for (const auto& v : values) {
      Rig rig;
      rig.host.WriteIni(std::string("[tovan]\n") + k.key + "=" + v.text + "\n");
      rig.StartUp();
      EXPECT_EQ(rig.s.*k.field, v.number.value_or(k.dflt)) << k.key << "=" << v.text;
    }
}

TEST(SettingsStoreTest, SoundOffIsOneKeyWhateverItsCase) {
  Rig rig;
  rig.host.WriteIni("[csound]\nSoundOff= 0\n");
  rig.s.SoundOff = 1;
  rig.store.SaveSoundOff();
  rig.s.SoundOff = 0;
  rig.store.ReadSoundOff(rig.s.SettingsDir);
  EXPECT_EQ(rig.s.SoundOff, 1);
  std::string ini = rig.Ini();
  for (auto& ch : ini) ch = char(std::tolower(uint8_t(ch)));
  EXPECT_EQ(ini.find("soundoff"), ini.rfind("soundoff")) << rig.Ini();

  Rig fresh;
  fresh.s.SoundOff = 1;
  fresh.store.SaveSoundOff();
  EXPECT_NE(fresh.Ini().find("SOUNDOFF= 1"), std::string::npos);
  fresh.s.SoundOff = 0;
  fresh.StartUp();
  EXPECT_EQ(fresh.s.SoundOff, 1);
}

// A file named in another case is the same file: read from it and written into it.
TEST(SettingsStoreTest, FileNameCaseDoesNotMatter) {
  for (const char* name : {"tovan.ini", "TOVAN.INI", "Tovan.Ini"}) {
    Rig rig;
    rig.host.dir.Write(std::string("config/") + name, "[TOVAN]\ndelayfactor= 3\n");
    rig.StartUp();
    EXPECT_EQ(rig.s.DelayFactor, 3) << name;
    rig.s.EnlargeImage = 1;
    rig.store.SaveEnlargeImage();
    rig.store.SaveDelayOption();
    auto files = rig.host.files.ListFiles(rig.host.SettingsDir());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, std::vector<std::string>{name});
    rig.s = Settings{};
    rig.StartUp();
    EXPECT_EQ(rig.s.EnlargeImage, 1) << name;
    EXPECT_EQ(rig.s.DelayFactor, 3) << name;
  }
}

// Keys that hold a path read up to the system's path limit, every other key up to 80
// characters, and the file always keeps the whole value.
TEST(SettingsStoreTest, PathsReadWholeOtherValuesAreCutToEightyCharacters) {
  for (size_t len : {1u, 79u, 80u, 81u, 200u, 4095u, 5000u}) {
    Rig rig;
    std::string dir = "/";
    while (dir.size() < len) dir += char('a' + dir.size() % 26);
    rig.s.ImgDir = dir;
    rig.store.SaveImgDir();
    rig.s.WPCreateDate = dir;
    rig.store.SaveWPCreateDate();
    rig.store.WriteSoundText("A.JPG", dir + ".wav");
    rig.store.WriteSoundText("AllImageFiles", "");
    rig.s = Settings{};
    rig.StartUp();
    EXPECT_EQ(rig.s.ImgDir, dir.substr(0, PATH_MAX)) << len;
    EXPECT_EQ(rig.s.WPCreateDate, dir.substr(0, 80)) << len;
    EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "A.JPG"), (dir + ".wav").substr(0, PATH_MAX))
        << len;
    EXPECT_NE(rig.Ini().find(dir), std::string::npos) << "the file keeps the whole value";
  }
}

TEST(SettingsStoreTest, HomeDirIsReadAndEmptyImgDirFallsBack) {
  Rig rig;
  rig.host.WriteIni("[tovan]\nHomeDir=/opt/bf/\nImgDir=\n");
  rig.StartUp();
  EXPECT_EQ(rig.s.HomeDir, "/opt/bf/");
  EXPECT_EQ(rig.s.ImgDir, rig.host.SettingsDir());
}

TEST(SettingsStoreTest, AllImagesSoundHidesThePerImageKeys) {
  const std::string ini = "[csound]\nimg.jpg=/s/own.wav\nFlag1_img.jpg= 1\nFlag1_All_Images= 0\n";
  {
    Rig rig;
    rig.host.WriteIni(ini + "AllImageFiles=/s/all.mid\n");
    rig.profile.reads.clear();
    EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "img.jpg"), "/s/all.mid");
    EXPECT_EQ(rig.s.AllImagesSound, "/s/all.mid");
    EXPECT_EQ(rig.store.ReadLoopFlag(rig.s.SettingsDir, "img.jpg"), 0);
    EXPECT_EQ(rig.profile.reads,
              (std::vector<std::string>{"csound/AllImageFiles", "csound/Flag1_All_Images"}));
  }
  {
    Rig rig;
    rig.host.WriteIni(ini);
    rig.s.AllImagesSound = "/s/stale.wav";  // left from an earlier image
    EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "img.jpg"), "/s/own.wav");
    EXPECT_EQ(rig.s.AllImagesSound, "");
    EXPECT_EQ(rig.store.ReadLoopFlag(rig.s.SettingsDir, "img.jpg"), 1);
    EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "other.jpg"), "");
    EXPECT_EQ(rig.store.ReadLoopFlag(rig.s.SettingsDir, "other.jpg"), 0);
  }
}

TEST(SettingsStoreTest, SoundKeysAreWrittenIntoTheSoundSection) {
  Rig rig;
  rig.store.WriteSoundText("My Photo.jpg", "/home/u/Music/a b.wav");
  rig.store.WriteSoundNumber("Flag1_My Photo.jpg", 1);
  rig.store.WriteSoundText("AllImageFiles", "");
  EXPECT_TRUE(rig.host.messages.shown.empty());
  EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "My Photo.jpg"), "/home/u/Music/a b.wav");
  EXPECT_EQ(rig.store.ReadLoopFlag(rig.s.SettingsDir, "My Photo.jpg"), 1);
  EXPECT_EQ(rig.host.profile.Read("tovan", "My Photo.jpg", rig.host.SettingsDir() + "tovan.INI"),
            std::nullopt);
}

TEST(SettingsStoreTest, EveryFailedWriteIsReportedAndTheCallerGoesOn) {
  Rig rig;
  rig.host.WriteIni("[tovan]\nDelayFactor= 3\n");
  const std::string before = rig.Ini();
  rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
  rig.s.DelayFactor = 9;
  struct Op {
    const char* name;
    std::function<void(SettingsStore&)> run;
    size_t messages;
  } ops[] = {
      {"SaveDelayFactor", [](SettingsStore& st) { st.SaveDelayFactor(); }, 1},
      {"SaveDelayOption", [](SettingsStore& st) { st.SaveDelayOption(); }, 1},
      {"SaveUseDemoImgs", [](SettingsStore& st) { st.SaveUseDemoImgs(); }, 1},
      {"SaveImgOrder", [](SettingsStore& st) { st.SaveImgOrder(); }, 1},
      {"SaveSeOption", [](SettingsStore& st) { st.SaveSeOption(); }, 1},
      {"SaveEnlargeImage", [](SettingsStore& st) { st.SaveEnlargeImage(); }, 1},
      {"SaveWPCreateType", [](SettingsStore& st) { st.SaveWPCreateType(); }, 1},
      {"SaveWPCreateDate", [](SettingsStore& st) { st.SaveWPCreateDate(); }, 1},
      {"SaveImgDir", [](SettingsStore& st) { st.SaveImgDir(); }, 1},
      {"SaveSoundOff", [](SettingsStore& st) { st.SaveSoundOff(); }, 1},
      {"WriteSoundText", [](SettingsStore& st) { st.WriteSoundText("a.jpg", "b.wav"); }, 1},
      {"WriteSoundNumber", [](SettingsStore& st) { st.WriteSoundNumber("Flag1_a.jpg", 1); }, 1},
      {"SaveEffectFlags", [](SettingsStore& st) { st.SaveEffectFlags(); }, 25},
  };
  for (const auto& op : ops) {
    rig.host.messages.shown.clear();
    op.run(rig.store);
    ASSERT_EQ(rig.host.messages.shown.size(), op.messages) << op.name;
    for (const auto& m : rig.host.messages.shown) {
      EXPECT_EQ(m.text, "Error while writing profile string");
      EXPECT_EQ(m.title, kProgramTitle);
      EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
  }
  EXPECT_EQ(rig.Ini(), before);
  EXPECT_EQ(rig.s.DelayFactor, 9) << "the value in memory stays as set";

  rig.host.files.readOnlyFolders.clear();
  rig.host.messages.shown.clear();
  rig.store.SaveDelayFactor();
  EXPECT_TRUE(rig.host.messages.shown.empty());
  rig.store.LoadSettings(rig.s.SettingsDir);
  EXPECT_EQ(rig.s.DelayFactor, 9);
}

// A line break in a value or a key would start new lines of the file, so such a write
// is refused like a failed one and the file keeps every key it had.
TEST(SettingsStoreTest, TextThatWouldBreakTheFileIsNotWritten) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> run;
  } cases[] = {
      {"line break in ImgDir",
       [](Rig& r) {
         r.s.ImgDir = "/tmp/x\n[tovan]\nDelayFactor= 1";
         r.store.SaveImgDir();
       }},
      {"carriage return in a date",
       [](Rig& r) {
         r.s.WPCreateDate = "01-01-2020\rDelayFactor= 1";
         r.store.SaveWPCreateDate();
       }},
      {"NUL in a sound path",
       [](Rig& r) { r.store.WriteSoundText("a.jpg", std::string("x\0y", 3)); }},
      {"equals sign in an image key",
       [](Rig& r) { r.store.WriteSoundText("DelayFactor=1.jpg", "s.wav"); }},
      {"section opener as image key", [](Rig& r) { r.store.WriteSoundText("[tovan]", "s.wav"); }},
      {"comment opener as image key", [](Rig& r) { r.store.WriteSoundNumber(";x.jpg", 1); }},
      {"line break in an image key", [](Rig& r) { r.store.WriteSoundText("a\nb.jpg", "s.wav"); }},
      {"empty image key", [](Rig& r) { r.store.WriteSoundText("", "s.wav"); }},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.host.WriteIni("[tovan]\nDelayFactor= 6\nImgDir=/pics/\n[csound]\nAllImageFiles=\n");
    const std::string before = rig.Ini();
    c.run(rig);
    EXPECT_EQ(rig.host.messages.Texts(),
              std::vector<std::string>{"Error while writing profile string"})
        << c.name;
    EXPECT_EQ(rig.Ini(), before) << c.name;
  }
}

// Ordinary but unusual text is stored as it is.
TEST(SettingsStoreTest, UnusualButHarmlessTextRoundTrips) {
  for (const char* dir :
       {"/a=b/", "/[x]/", "/;not a comment/", "/tab\there/", "/ü €/", "/quote\"s/", "/a#b/"}) {
    Rig rig;
    rig.s.ImgDir = dir;
    rig.store.SaveImgDir();
    rig.store.WriteSoundText("photo #1 [a].jpg", dir);
    EXPECT_TRUE(rig.host.messages.shown.empty()) << dir;
    rig.s.ImgDir.clear();
    rig.StartUp();
    EXPECT_EQ(rig.s.ImgDir, dir);
    EXPECT_EQ(rig.store.ReadSoundFile(rig.s.SettingsDir, "photo #1 [a].jpg"), dir);
  }
}

// Random bytes as the settings file: start-up goes on, and saving afterwards works.
TEST(SettingsRobustnessTest, RandomBytesAsTheSettingsFile) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 gen(seed);
    std::string bytes(std::uniform_int_distribution<int>(0, 3000)(gen), '\0');
    const char alphabet[] = "[]=;#\n\r \t-0123456789SeDelayFactortovancsound";
    for (auto& b : bytes) b = seed % 2 ? char(gen()) : alphabet[gen() % (sizeof alphabet - 1)];
    Rig rig;
    rig.host.WriteIni(bytes);
    rig.StartUp();
    EXPECT_GE(rig.s.EnabledEffectCount, 1);
    EXPECT_LE(rig.s.ImgDir.size(), 80u);
    EXPECT_TRUE(rig.host.messages.shown.empty());
    rig.s.DelayFactor = 4;
    rig.store.SaveDelayFactor();
    rig.s.ImgDir = "/pictures/";
    rig.store.SaveImgDir();
    ASSERT_TRUE(rig.host.messages.shown.empty()) << "seed " << seed;
    rig.s = Settings{};
    rig.StartUp();
    EXPECT_EQ(rig.s.DelayFactor, 4) << "seed " << seed;
    EXPECT_EQ(rig.s.ImgDir, "/pictures/") << "seed " << seed;
  }
}

}  // namespace
}  // namespace bf

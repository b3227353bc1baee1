#include <gtest/gtest.h>

#include <climits>

#include <filesystem>
#include <fstream>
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
  WriteResult WriteEntries(const std::vector<ProfileEntry>& entries,
                           const std::string& file) override {
    for (const ProfileEntry& e : entries) writes.push_back(e.section + "/" + e.key + "=" + e.value);
    return inner_.WriteEntries(entries, file);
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

  Rig() { s.SettingsDir = store.SettingsFolder(); }
  // What the saver window does at start-up.
  void StartUp() {
    s.SettingsDir = store.SettingsFolder();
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
    EXPECT_EQ(rig.store.SettingsFolder(), c.want);
  }
}

TEST(SettingsStoreTest, NoSettingsFileGivesTheDefaults) {
  Rig rig;
  rig.StartUp();
  const Settings& s = rig.s;
  EXPECT_EQ(s.SettingsDir, rig.host.SettingsDir());
  EXPECT_EQ(s.ImgDir, rig.host.SettingsDir());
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
  rig.store.Save({&Settings::DelayFactor});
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
    rig.store.Save({&Settings::DelayOption});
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
  rig.store.Save({&Settings::DelayFactor});
  rig.store.Save({&Settings::DelayOption});
  rig.store.Save({&Settings::UseDemoImgs});
  rig.store.Save({&Settings::ImgOrder});
  rig.store.Save({&Settings::SeOption});
  rig.store.Save({&Settings::EnlargeImage});
  rig.store.Save({&Settings::WPCreateType});
  rig.store.Save({&Settings::WPCreateDate});
  rig.store.Save({&Settings::ImgDir});
  rig.store.Save({&Settings::SoundOff});
  rig.store.Save({&Settings::EffectTable});
  ASSERT_TRUE(rig.host.messages.shown.empty());

  rig.s = Settings{};
  rig.s.SettingsDir = rig.store.SettingsFolder();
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

// Every row of the table, through a save and the read that reads it: a key added as a
// row is written under its section and read back into its field, and a fresh record
// starts from its default. Rows the program never writes are read all the same.
TEST(SettingsStoreTest, EveryRowOfTheTableIsSavedAndReadBack) {
  for (const SettingRow& row : SettingsTable()) {
    SCOPED_TRACE(row.key);
    Rig rig;
    const std::string written = row.writtenAs ? row.writtenAs : row.key;
    std::string text;  // what the file should hold
    if (auto* n = std::get_if<int16_t Settings::*>(&row.field)) {
      EXPECT_EQ(Settings{}.*(*n), row.dflt.number) << "a fresh record holds the default";
      const int16_t v = row.dflt.number == 7 ? 9 : 7;
      rig.s.*(*n) = v;
      text = written + "= " + std::to_string(v);
    } else if (auto* t = std::get_if<std::string Settings::*>(&row.field)) {
      rig.s.*(*t) = "/a " + std::string(row.key) + "/";
      text = written + "=" + rig.s.*(*t);
    } else {
      auto& slots = rig.s.*std::get<std::array<EffectSlot, EffectCount> Settings::*>(row.field);
      for (int slot = 0; slot < EffectCount; ++slot) slots[size_t(slot)].Enabled = slot % 3 ? 0 : -1;
      text = written + "000=-1";
    }
    const Settings saved = rig.s;
    if (row.saved) {
      ASSERT_TRUE(rig.store.Save({row.field}));
    } else {
      EXPECT_THROW(rig.store.Save({row.field}), std::logic_error) << "never written";
      rig.host.WriteIni("[" + std::string(row.section) + "]\n" + text + "\n");
    }
    const std::string ini = rig.Ini();
    EXPECT_EQ(ini.find("[" + std::string(row.section) + "]"), 0u) << ini;
    EXPECT_NE(ini.find(text + "\n"), std::string::npos) << ini;

    rig.s = Settings{};
    rig.s.SettingsDir = rig.store.SettingsFolder();
    switch (row.reader) {
      case SettingReader::LoadSettings: rig.store.LoadSettings(rig.s.SettingsDir); break;
      case SettingReader::WallpaperStyle: rig.store.ReadWallpaperStyle(rig.s.SettingsDir); break;
      case SettingReader::EffectFlags: rig.store.ReadEffectFlags(); break;
      case SettingReader::SoundOff: rig.store.ReadSoundOff(rig.s.SettingsDir); break;
      case SettingReader::SoundFile: rig.store.ReadSoundFile(rig.s.SettingsDir, "a.jpg"); break;
    }
    if (auto* n = std::get_if<int16_t Settings::*>(&row.field)) {
      EXPECT_EQ(rig.s.*(*n), saved.*(*n));
    } else if (auto* t = std::get_if<std::string Settings::*>(&row.field)) {
      EXPECT_EQ(rig.s.*(*t), saved.*(*t));
    } else {
      for (int slot = 0; slot < EffectCount; ++slot)
        EXPECT_EQ(rig.s.EffectTable[size_t(slot)].Enabled, saved.EffectTable[size_t(slot)].Enabled) << slot;
    }
    EXPECT_TRUE(rig.host.messages.shown.empty());
  }
}

// Several rows saved together are one replacement of the file, in the order given.
TEST(SettingsStoreTest, RowsSavedTogetherAreOneWrite) {
  Rig rig;
  rig.s.DelayOption = 30;
  rig.s.ImgDir = "/p/";
  rig.s.SoundOff = 1;
  rig.host.files.writes.clear();
  ASSERT_TRUE(rig.store.Save({&Settings::DelayOption, &Settings::SoundOff, &Settings::ImgDir}));
  EXPECT_EQ(rig.host.files.writes, std::vector<std::string>{rig.host.SettingsDir() + "tovan.INI"});
  EXPECT_EQ(rig.Ini(), "[tovan]\nDelayOption= 30\nImgDir=/p/\n\n[csound]\nSOUNDOFF= 1\n");
}

// Without ImgDir the picture folder is the settings folder when it holds pictures of
// its own, else the program's sample pictures, where they are; a folder the user chose
// stays whatever the samples.
TEST(SettingsStoreTest, WithoutAPictureFolderTheSamplePicturesAreShown) {
  test::TempDir samples;
  std::filesystem::create_directory(samples.path() + "samples");
  const std::string there = samples.path() + "samples/";
  struct Case {
    const char* name;
    std::string host, ini, want;  // want "": the settings folder
    std::vector<std::string> inSettings = {};  // files put into the settings folder
  } cases[] = {
      {"a picture in the settings folder", there, "", "", {"me.jpg"}},
      {"a picture named in capitals", there, "[tovan]\nImgDir=\n", "", {"HOLIDAY.PNG"}},
      {"only other files there", there, "", there, {"notes.txt", "tovan.dat", "song.mid"}},
      {"only the daily wallpaper there", there, "", there, {"tovan_w.bmp"}},
      {"the wallpaper and a picture", there, "", "", {"TOVAN_W.BMP", "cat.gif"}},
      {"a chosen folder beside pictures there", there, "[tovan]\nImgDir=/home/u/Pictures/\n",
       "/home/u/Pictures/", {"me.jpg"}},
      {"no settings file", there, "", there},
      {"given without its slash", there.substr(0, there.size() - 1), "", there},
      {"an empty ImgDir", there, "[tovan]\nImgDir=\n", there},
      {"samples not installed", samples.path() + "none/", "", ""},
      {"a host without samples", "", "", ""},
      {"a chosen folder", there, "[tovan]\nImgDir=/home/u/Pictures/\n", "/home/u/Pictures/"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.host.desktop.samplePictures = c.host;
    rig.host.WriteIni(c.ini);
    for (const std::string& f : c.inSettings) std::ofstream(rig.host.SettingsDir() + f) << "x";
    rig.StartUp();
    EXPECT_EQ(rig.s.ImgDir, c.want.empty() ? rig.host.SettingsDir() : c.want) << c.name;
  }
}

// One action's failed writes: one message for each reason.
TEST(SettingsStoreTest, AReportShowsEachReasonOnce) {
  VirtualHost host;
  WriteReport report(host.messages);
  const auto denied = std::make_error_code(std::errc::permission_denied);
  report.Failed("first", denied);
  report.Failed("second", denied);
  report.Failed("third", std::make_error_code(std::errc::no_space_on_device));
  report.Failed("fourth", denied);
  EXPECT_EQ(host.messages.Texts(), (std::vector<std::string>{"first", "third"}));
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

// Each bound of the table's ranges from below, at and above it: what a read of the file
// leaves in the record, and what the show runs with.
TEST(SettingsStoreTest, RangesAreEnforcedWhereTheirRowsSay) {
  struct Case {
    const char* key;
    int16_t Settings::*field;
    int16_t stored, read, shown;
  } cases[] = {
      // 1 to 25, or 99 (random); outside, the default, 2, from the read on.
      {"SeOption", &Settings::SeOption, -32768, 2, 2},
      {"SeOption", &Settings::SeOption, 0, 2, 2},
      {"SeOption", &Settings::SeOption, 1, 1, 1},
      {"SeOption", &Settings::SeOption, 2, 2, 2},
      {"SeOption", &Settings::SeOption, 24, 24, 24},
      {"SeOption", &Settings::SeOption, 25, 25, 25},
      {"SeOption", &Settings::SeOption, 26, 2, 2},
      {"SeOption", &Settings::SeOption, 98, 2, 2},
      {"SeOption", &Settings::SeOption, 99, 99, 99},
      {"SeOption", &Settings::SeOption, 100, 2, 2},
      // 2 to 180 seconds: the record keeps what the file says (the options window
      // refuses it); the show runs at least 2 seconds, and longer ones as stored.
      {"DelayOption", &Settings::DelayOption, -32768, -32768, 2},
      {"DelayOption", &Settings::DelayOption, 1, 1, 2},
      {"DelayOption", &Settings::DelayOption, 2, 2, 2},
      {"DelayOption", &Settings::DelayOption, 3, 3, 3},
      {"DelayOption", &Settings::DelayOption, 179, 179, 179},
      {"DelayOption", &Settings::DelayOption, 180, 180, 180},
      {"DelayOption", &Settings::DelayOption, 181, 181, 181},
      // Without a range: as stored.
      {"DelayFactor", &Settings::DelayFactor, -32768, -32768, -32768},
      {"DelayFactor", &Settings::DelayFactor, 32767, 32767, 32767},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.host.WriteIni("[tovan]\n" + std::string(c.key) + "=" + SettingsStore::NumberText(c.stored) + "\n");
    rig.store.LoadSettings(rig.s.SettingsDir);
    EXPECT_EQ(rig.s.*c.field, c.read) << c.key << "=" << c.stored << ", read";
    CorrectForShow(rig.s);
    EXPECT_EQ(rig.s.*c.field, c.shown) << c.key << "=" << c.stored << ", shown";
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
  rig.store.Save({&Settings::SoundOff});
  rig.s.SoundOff = 0;
  rig.store.ReadSoundOff(rig.s.SettingsDir);
  EXPECT_EQ(rig.s.SoundOff, 1);
  std::string ini = rig.Ini();
  for (auto& ch : ini) ch = char(std::tolower(uint8_t(ch)));
  EXPECT_EQ(ini.find("soundoff"), ini.rfind("soundoff")) << rig.Ini();

  Rig fresh;
  fresh.s.SoundOff = 1;
  fresh.store.Save({&Settings::SoundOff});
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
    rig.store.Save({&Settings::EnlargeImage});
    rig.store.Save({&Settings::DelayOption});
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
    rig.store.Save({&Settings::ImgDir});
    rig.s.WPCreateDate = dir;
    rig.store.Save({&Settings::WPCreateDate});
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

TEST(SettingsStoreTest, AnEmptyImgDirFallsBack) {
  Rig rig;
  rig.host.WriteIni("[tovan]\nHomeDir=/opt/bf/\nImgDir=\n");
  rig.StartUp();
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
      {"DelayFactor", [](SettingsStore& st) { st.Save({&Settings::DelayFactor}); }, 1},
      {"DelayOption", [](SettingsStore& st) { st.Save({&Settings::DelayOption}); }, 1},
      {"UseDemoImgs", [](SettingsStore& st) { st.Save({&Settings::UseDemoImgs}); }, 1},
      {"ImgOrder", [](SettingsStore& st) { st.Save({&Settings::ImgOrder}); }, 1},
      {"SeOption", [](SettingsStore& st) { st.Save({&Settings::SeOption}); }, 1},
      {"EnlargeImage", [](SettingsStore& st) { st.Save({&Settings::EnlargeImage}); }, 1},
      {"WPCreateType", [](SettingsStore& st) { st.Save({&Settings::WPCreateType}); }, 1},
      {"WPCreateDate", [](SettingsStore& st) { st.Save({&Settings::WPCreateDate}); }, 1},
      {"ImgDir", [](SettingsStore& st) { st.Save({&Settings::ImgDir}); }, 1},
      {"SoundOff", [](SettingsStore& st) { st.Save({&Settings::SoundOff}); }, 1},
      {"WriteSoundText", [](SettingsStore& st) { st.WriteSoundText("a.jpg", "b.wav"); }, 1},
      {"WriteSoundNumber", [](SettingsStore& st) { st.WriteSoundNumber("Flag1_a.jpg", 1); }, 1},
      {"EffectTable", [](SettingsStore& st) { st.Save({&Settings::EffectTable}); }, 1},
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
  rig.store.Save({&Settings::DelayFactor});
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
         r.store.Save({&Settings::ImgDir});
       }},
      {"carriage return in a date",
       [](Rig& r) {
         r.s.WPCreateDate = "01-01-2020\rDelayFactor= 1";
         r.store.Save({&Settings::WPCreateDate});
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
    rig.store.Save({&Settings::ImgDir});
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
    rig.store.Save({&Settings::DelayFactor});
    rig.s.ImgDir = "/pictures/";
    rig.store.Save({&Settings::ImgDir});
    ASSERT_TRUE(rig.host.messages.shown.empty()) << "seed " << seed;
    rig.s = Settings{};
    rig.StartUp();
    EXPECT_EQ(rig.s.DelayFactor, 4) << "seed " << seed;
    EXPECT_EQ(rig.s.ImgDir, "/pictures/") << "seed " << seed;
  }
}

}  // namespace
}  // namespace bf

#include "settings/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rig : test::StoreRig {

  Rig() { s.SettingsDir = store.SettingsFolder(); }
  std::string Path(const std::string& name) const { return host.SettingsDir() + name; }
  std::string Read(const std::string& name) const { return host.dir.Read("config/" + name); }
  Bytes ReadBytes(const std::string& name) const {
    std::string b = Read(name);
    return Bytes(b.begin(), b.end());
  }
  void Write(const std::string& name, const std::string& bytes) {
    host.dir.Write("config/" + name, bytes);
  }
  void Write(const std::string& name, const Bytes& bytes) {
    host.dir.Write("config/" + name, bytes);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

DataRecord Record(std::string r1, std::string r2, std::string r3, std::string pw, int16_t prot) {
  return DataRecord{std::move(r1), std::move(r2), std::move(r3), std::move(pw), prot};
}

void ExpectSame(const DataRecord& got, const DataRecord& want, const std::string& why) {
  EXPECT_EQ(got.Reserved1, want.Reserved1) << why;
  EXPECT_EQ(got.Reserved2, want.Reserved2) << why;
  EXPECT_EQ(got.Reserved3, want.Reserved3) << why;
  EXPECT_EQ(got.Password, want.Password) << why;
  EXPECT_EQ(got.PassProt, want.PassProt) << why;
}

TEST(DataFileTest, EmptyRecordIsTenBytes) {
  struct Case {
    int16_t prot;
    Bytes want;
  } cases[] = {{0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
               {1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
               {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
               {0x1234, {0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12}}};
  for (const auto& c : cases) {
    Rig rig;
    rig.record.PassProt = c.prot;
    rig.data.WriteDataFile();
    EXPECT_EQ(rig.ReadBytes("tovan.dat"), c.want);
    EXPECT_TRUE(rig.host.messages.shown.empty());
  }
}

TEST(DataFileTest, PasswordIsStoredScrambledWithTheRestartingKey) {
  Rig rig;
  rig.record.Password = "abcdefgh";
  rig.record.PassProt = 1;
  rig.data.WriteDataFile();
  const Bytes b = rig.ReadBytes("tovan.dat");
  ASSERT_EQ(b.size(), 18u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0, 0, 0, 0, 0, 0, 8, 0}));
  const std::string key = "nobwalk";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b[8 + i], uint8_t("abcdefgh"[i] ^ key[i])) << i;
  EXPECT_EQ(b[15], uint8_t('h' ^ 'n')) << "the 8th character takes the 1st key character";
  EXPECT_EQ(b[16], 1);
  EXPECT_EQ(b[17], 0);
}

TEST(DataFileTest, CharacterEqualToItsKeyCharacterIsStoredAsZero) {
  Rig rig;
  rig.record.Password = "nobwalkn";
  rig.record.Reserved2 = "xo";
  rig.data.WriteDataFile();
  const Bytes b = rig.ReadBytes("tovan.dat");
  EXPECT_EQ(b, (Bytes{0, 0, 2, 0, 'x' ^ 'n', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  DataRecord back;
  DataFile other{rig.host.files, rig.host.messages, rig.s, back, rig.flags};
  other.ReadDataFile();
  EXPECT_EQ(back.Password, "nobwalkn") << "zero bytes are characters, not the end";
  EXPECT_EQ(back.Reserved2, "xo");
}

// Any bytes in any field come back exactly, including those the reserved fields may hold.
TEST(DataFileTest, RecordRoundTripsThroughTheFile) {
  const DataRecord cases[] = {
      Record("", "", "", "", 0),
      Record("reserved one", "", "\x01\x02", "secret", 1),
      Record(std::string("\0\xFF\x80 n", 5), std::string(300, 'r'), "\n\r\t", "pässwörd", -1),
      Record("", "", "", std::string(1000, 'k'), 32767),
      Record("a", "b", "c", "d", -32768),
  };
  for (const auto& want : cases) {
    Rig rig;
    rig.record = want;
    rig.data.WriteDataFile();
    ExpectSame(DataFile::Decode(rig.ReadBytes("tovan.dat")), want, "decode");
    rig.record = DataRecord{};
    rig.data.ReadDataFile();
    ExpectSame(rig.record, want, "read");
  }
}

TEST(DataFileTest, MissingFileKeepsTheRecord) {
  Rig rig;
  rig.record = Record("r", "", "", "kept", 1);
  rig.data.ReadDataFile();
  ExpectSame(rig.record, Record("r", "", "", "kept", 1), "no file");
  EXPECT_TRUE(rig.host.messages.shown.empty());
  EXPECT_FALSE(rig.Exists("tovan.dat"));
}

// A file cut anywhere gives the fields that are whole and empty ones after them;
// nothing past the end is read.
TEST(DataFileTest, FileCutAtEveryLengthGivesWholeFieldsOnly) {
  const DataRecord full = Record("one", "", "three3", "password", 1);
  const Bytes bytes = DataFile::Encode(full);
  // Where each field ends in the file: 2+3, 5+2, 7+2+6, 15+2+8, 25+2.
  const size_t ends[] = {5, 7, 15, 25, 27};
  ASSERT_EQ(bytes.size(), 27u);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    // A cut copy on the heap, so a read past its end shows up under a sanitizer.
    const Bytes prefix(bytes.begin(), bytes.begin() + cut);
    DataRecord got = DataFile::Decode(prefix);
    DataRecord want;
    if (cut >= ends[0]) want.Reserved1 = full.Reserved1;
    if (cut >= ends[1]) want.Reserved2 = full.Reserved2;
    if (cut >= ends[2]) want.Reserved3 = full.Reserved3;
    if (cut >= ends[3]) want.Password = full.Password;
    if (cut >= ends[4]) want.PassProt = full.PassProt;
    ExpectSame(got, want, "cut at " + std::to_string(cut));

    Rig rig;
    rig.Write("tovan.dat", prefix);
    rig.record = Record("x", "x", "x", "stale", 1);
    rig.data.ReadDataFile();
    ExpectSame(rig.record, want, "file cut at " + std::to_string(cut));
  }
}

TEST(DataFileTest, LengthsRunningPastTheEndGiveEmptyFields) {
  struct Case {
    const char* name;
    Bytes bytes;
    DataRecord want;
  } cases[] = {
      {"first length too long", {0xFF, 0xFF, 'a', 'b'}, {}},
      {"password length too long", {0, 0, 0, 0, 0, 0, 9, 0, 'a'}, {}},
      {"one byte", {7}, {}},
      {"trailing bytes ignored",
       {0, 0, 0, 0, 0, 0, 1, 0, 'x' ^ 'n', 1, 0, 9, 9, 9},
       Record("", "", "", "x", 1)},
  };
  for (const auto& c : cases) ExpectSame(DataFile::Decode(c.bytes), c.want, c.name);
}

TEST(DataFileTest, LongerExistingFileKeepsItsTail) {
  Rig rig;
  const Bytes old = Cat({DataFile::Encode(Record("keep me", "", "", "a long password", 1)),
                         Bytes{'T', 'A', 'I', 'L', 0, 0xFF}});
  rig.Write("tovan.dat", old);
  rig.data.ReadDataFile();
  rig.record.Password = "ab";
  rig.record.PassProt = 0;
  rig.data.WriteDataFile();
  const Bytes now = rig.ReadBytes("tovan.dat");
  const Bytes rec = DataFile::Encode(rig.record);
  ASSERT_EQ(now.size(), old.size());
  EXPECT_EQ(Bytes(now.begin(), now.begin() + rec.size()), rec);
  EXPECT_EQ(Bytes(now.begin() + rec.size(), now.end()), Bytes(old.begin() + rec.size(), old.end()));
  DataRecord back;
  DataFile other{rig.host.files, rig.host.messages, rig.s, back, rig.flags};
  other.ReadDataFile();
  ExpectSame(back, Record("keep me", "", "", "ab", 0), "read back");

  // A record longer than the file replaces it whole.
  rig.record.Password = std::string(200, 'p');
  rig.data.WriteDataFile();
  EXPECT_EQ(rig.ReadBytes("tovan.dat"), DataFile::Encode(rig.record));
}

TEST(DataFileTest, FileIsReadableByItsOwnerOnly) {
  for (bool existed : {false, true}) {
    Rig rig;
    if (existed) {
      rig.Write("tovan.dat", Bytes(10, 0));
      ::chmod(rig.Path("tovan.dat").c_str(), 0644);
    }
    rig.record.Password = "pw";
    rig.data.WriteDataFile();
    struct stat st {};
    ASSERT_EQ(::stat(rig.Path("tovan.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << (existed ? "rewritten" : "created");
  }
}

TEST(DataFileTest, NameCaseDoesNotMatter) {
  Rig rig;
  rig.Write("TOVAN.DAT", DataFile::Encode(Record("", "", "", "pw", 1)));
  rig.data.ReadDataFile();
  EXPECT_EQ(rig.record.Password, "pw");
  rig.record.Password = "new";
  rig.data.WriteDataFile();
  EXPECT_FALSE(rig.Exists("tovan.dat"));
  EXPECT_EQ(DataFile::Decode(rig.ReadBytes("TOVAN.DAT")).Password, "new");
}

TEST(DataFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  Rig rig;
  const Bytes old = DataFile::Encode(Record("", "", "", "old", 1));
  rig.Write("tovan.dat", old);
  rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
  rig.record.Password = "new";
  rig.data.WriteDataFile();
  EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot write the password file."});
  EXPECT_EQ(rig.host.messages.shown[0].title, kProgramTitle);
  EXPECT_EQ(rig.host.messages.shown[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(rig.ReadBytes("tovan.dat"), old);
  EXPECT_EQ(rig.record.Password, "new");
}

// The old bytes cannot be read (here: the name is taken by a folder), so writing would
// lose them: nothing is written and the failure is shown.
TEST(DataFileTest, UnreadableOldFileIsNotOverwritten) {
  Rig rig;
  std::filesystem::create_directories(rig.Path("tovan.dat"));
  rig.record.Password = "new";
  rig.data.WriteDataFile();
  EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot write the password file."});
  EXPECT_TRUE(std::filesystem::is_directory(rig.Path("tovan.dat")));
}

TEST(DataFileTest, TextTooLongForItsLengthIsNotWritten) {
  Rig rig;
  const Bytes old = DataFile::Encode(Record("", "", "", "old", 1));
  rig.Write("tovan.dat", old);
  rig.record.Reserved3 = std::string(70000, 'r');
  rig.data.WriteDataFile();
  EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot write the password file."});
  EXPECT_EQ(rig.ReadBytes("tovan.dat"), old);
}

// Random bytes as the data file: reading never fails, and writing the record back keeps
// every byte it does not own.
TEST(DataFileTest, RandomBytesAsTheDataFile) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 gen(seed);
    Bytes bytes(std::uniform_int_distribution<int>(0, 600)(gen));
    // Small lengths now and then, so some files hold whole fields.
    for (auto& b : bytes) b = uint8_t(seed % 3 == 0 ? gen() % 24 : gen());
    Rig rig;
    rig.Write("tovan.dat", bytes);
    rig.data.ReadDataFile();
    const DataRecord read = rig.record;
    EXPECT_LE(read.Reserved1.size() + read.Reserved2.size() + read.Reserved3.size() +
                  read.Password.size(),
              bytes.size());
    rig.data.WriteDataFile();
    ASSERT_TRUE(rig.host.messages.shown.empty());
    const Bytes now = rig.ReadBytes("tovan.dat");
    const Bytes rec = DataFile::Encode(read);
    ASSERT_EQ(now.size(), std::max(rec.size(), bytes.size())) << seed;
    EXPECT_EQ(Bytes(now.begin(), now.begin() + rec.size()), rec) << seed;
    if (bytes.size() > rec.size()) {
      EXPECT_EQ(Bytes(now.begin() + rec.size(), now.end()),
                Bytes(bytes.begin() + rec.size(), bytes.end()))
          << seed;
    }
    DataRecord again;
    DataFile other{rig.host.files, rig.host.messages, rig.s, again, rig.flags};
    other.ReadDataFile();
    ExpectSame(again, read, "seed " + std::to_string(seed));
  }
}

// --- backups ---------------------------------------------------------------

struct BackupRig : Rig {
  BackupRig() {
    host.WriteIni("[tovan]\nDelayFactor= 3\n");
    record.Password = "before";
    record.PassProt = 1;
    data.WriteDataFile();
    iniBefore = Read("tovan.INI");
    datBefore = Read("tovan.dat");
  }
  // The settings dialog's Test button.
  void Test() {
    if (!flags.BackupTaken) {
      data.BackupSettingsFiles();
      flags.BackupTaken = true;
    }
  }
  // The set-password dialog's OK.
  void ChangePassword(const std::string& pw) {
    record.Password = pw;
    if (!flags.BackupTaken) data.BackupSettingsFiles();
    data.WriteDataFile();
    flags.BackupTaken = flags.PasswordChanged = true;
  }
  std::string iniBefore, datBefore;
};

TEST(DataBackupTest, TestThenCancelRestoresBothFiles) {
  BackupRig rig;
  rig.Test();
  EXPECT_EQ(rig.Read("tovanini.tmp"), rig.iniBefore);
  EXPECT_EQ(rig.Read("tovandat.tmp"), rig.datBefore);
  rig.s.DelayFactor = 9;
  rig.store.Save({&Settings::DelayFactor});
  rig.record.Password = "during";
  rig.data.WriteDataFile();
  ASSERT_NE(rig.Read("tovan.INI"), rig.iniBefore);
  ASSERT_NE(rig.Read("tovan.dat"), rig.datBefore);

  rig.data.RestoreSettingsFiles();
  EXPECT_EQ(rig.Read("tovan.INI"), rig.iniBefore);
  EXPECT_EQ(rig.Read("tovan.dat"), rig.datBefore);
  EXPECT_TRUE(rig.Exists("tovanini.tmp")) << "copies stay after a Cancel";
  EXPECT_TRUE(rig.Exists("tovandat.tmp"));
  EXPECT_TRUE(rig.host.messages.shown.empty());
  struct stat st {};
  ASSERT_EQ(::stat(rig.Path("tovan.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the restored password file stays private";
}

TEST(DataBackupTest, PasswordChangeThenTestMakesOneBackupBeforeTheChange) {
  BackupRig rig;
  rig.ChangePassword("after");
  rig.s.DelayFactor = 8;
  rig.store.Save({&Settings::DelayFactor});
  rig.Test();  // the backup is already taken: nothing is copied again
  EXPECT_EQ(rig.Read("tovanini.tmp"), rig.iniBefore);
  EXPECT_EQ(rig.Read("tovandat.tmp"), rig.datBefore);
  rig.data.RestoreSettingsFiles();
  rig.data.ReadDataFile();
  EXPECT_EQ(rig.record.Password, "before");
  EXPECT_EQ(rig.Read("tovan.INI"), rig.iniBefore);
}

TEST(DataBackupTest, OkDeletesOnlyTheCopies) {
  {
    BackupRig rig;  // OK without a backup: nothing to delete, nothing said
    rig.data.DiscardSettingsBackup();
    EXPECT_EQ(rig.Read("tovan.INI"), rig.iniBefore);
    EXPECT_EQ(rig.Read("tovan.dat"), rig.datBefore);
    EXPECT_TRUE(rig.host.messages.shown.empty());
  }
  {
    BackupRig rig;
    rig.Test();
    rig.data.DiscardSettingsBackup();
    EXPECT_FALSE(rig.Exists("tovanini.tmp"));
    EXPECT_FALSE(rig.Exists("tovandat.tmp"));
    EXPECT_EQ(rig.Read("tovan.INI"), rig.iniBefore);
    EXPECT_EQ(rig.Read("tovan.dat"), rig.datBefore);
    EXPECT_TRUE(rig.host.messages.shown.empty());
  }
  {
    BackupRig rig;  // copies that cannot be deleted are passed over silently
    rig.Test();
    rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
    rig.data.DiscardSettingsBackup();
    EXPECT_TRUE(rig.host.messages.shown.empty());
  }
}

// A new backup replaces copies left by an earlier Cancel, and drops a data copy when
// there is no data file now.
TEST(DataBackupTest, BackupReplacesStaleCopies) {
  Rig rig;
  rig.host.WriteIni("[tovan]\nImgDir=/now/\n");
  rig.Write("tovanini.tmp", "stale ini");
  rig.Write("tovandat.tmp", "stale dat");
  rig.data.BackupSettingsFiles();
  EXPECT_EQ(rig.Read("tovanini.tmp"), "[tovan]\nImgDir=/now/\n");
  EXPECT_FALSE(rig.Exists("tovandat.tmp"));
  EXPECT_TRUE(rig.host.messages.shown.empty());

  // A data file made after the backup is not removed by the restore.
  rig.record.Password = "new";
  rig.data.WriteDataFile();
  rig.data.RestoreSettingsFiles();
  EXPECT_TRUE(rig.Exists("tovan.dat"));
  EXPECT_EQ(rig.Read("tovan.INI"), "[tovan]\nImgDir=/now/\n");
}

TEST(DataBackupTest, SettingsFileInAnotherCaseIsBackedUpAndRestoredInPlace) {
  Rig rig;
  rig.Write("tovan.ini", "[tovan]\nDelayFactor= 2\n");
  rig.data.BackupSettingsFiles();
  rig.flags.BackupTaken = true;
  rig.s.DelayFactor = 6;
  rig.store.Save({&Settings::DelayFactor});
  rig.data.RestoreSettingsFiles();
  auto files = rig.host.files.ListFiles(rig.host.SettingsDir());
  ASSERT_TRUE(files);
  std::sort(files->begin(), files->end());
  EXPECT_EQ(*files, (std::vector<std::string>{"tovan.ini", "tovanini.tmp"}));
  EXPECT_EQ(rig.Read("tovan.ini"), "[tovan]\nDelayFactor= 2\n");
}

TEST(DataBackupTest, CopyFailureIsReportedOnceAndEndsTheBackup) {
  {
    BackupRig rig;
    rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
    rig.data.BackupSettingsFiles();
    EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot copy settings files."});
    EXPECT_EQ(rig.host.messages.shown[0].title, kProgramTitle);
    EXPECT_EQ(rig.host.messages.shown[0].buttons, MsgButtons::Ok);
  }
  {
    // Only the first copy fails (its target name is taken by a folder): the data file
    // step is not attempted, so its stale copy stays.
    BackupRig rig;
    std::filesystem::create_directories(rig.Path("tovanini.tmp"));
    rig.Write("tovandat.tmp", "stale");
    rig.data.BackupSettingsFiles();
    EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot copy settings files."});
    EXPECT_EQ(rig.Read("tovandat.tmp"), "stale");
  }
  {
    BackupRig rig;  // a backup already taken copies nothing
    rig.flags.BackupTaken = true;
    rig.data.BackupSettingsFiles();
    EXPECT_FALSE(rig.Exists("tovanini.tmp"));
    EXPECT_FALSE(rig.Exists("tovandat.tmp"));
  }
}

TEST(DataBackupTest, RestoreFailureIsReportedPerFileAndGoesOn) {
  BackupRig rig;
  rig.Test();
  rig.record.Password = "during";
  rig.data.WriteDataFile();
  // The settings file cannot be replaced (a folder holds its name); the data file can.
  std::filesystem::remove(rig.Path("tovan.INI"));
  std::filesystem::create_directories(rig.Path("tovan.INI"));
  rig.data.RestoreSettingsFiles();
  EXPECT_EQ(rig.host.messages.Texts(), std::vector<std::string>{"Cannot Restore Settings files."});
  EXPECT_EQ(rig.Read("tovan.dat"), rig.datBefore);
  EXPECT_TRUE(rig.Exists("tovanini.tmp"));

  rig.host.messages.shown.clear();
  rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
  rig.data.RestoreSettingsFiles();
  EXPECT_EQ(rig.host.messages.Texts(),
            (std::vector<std::string>{"Cannot Restore Settings files.",
                                      "Cannot Restore Settings files."}));
}

// Nothing in the settings folder can be written: every operation says so once and the
// program goes on with what it has in memory.
TEST(SettingsRobustnessTest, SettingsFolderThatIsNotWritable) {
  BackupRig rig;
  rig.host.files.readOnlyFolders.insert(rig.host.SettingsDir());
  rig.store.LoadSettings(rig.s.SettingsDir);
  rig.store.ReadEffectFlags();
  EXPECT_EQ(rig.s.DelayFactor, 3);
  EXPECT_EQ(rig.record.Password, "before");
  EXPECT_TRUE(rig.host.messages.shown.empty()) << "reading needs no writes";

  rig.data.BackupSettingsFiles();
  rig.s.DelayFactor = 7;
  rig.store.Save({&Settings::DelayFactor});
  rig.record.Password = "after";
  rig.data.WriteDataFile();
  rig.data.DiscardSettingsBackup();
  EXPECT_EQ(
      rig.host.messages.Texts(),
      (std::vector<std::string>{"Cannot copy settings files.", "Error while writing profile string",
                                "Cannot write the password file."}));
  EXPECT_EQ(rig.s.DelayFactor, 7);
  EXPECT_EQ(rig.record.Password, "after");
  EXPECT_EQ(rig.Read("tovan.INI"), rig.iniBefore);
  EXPECT_EQ(rig.Read("tovan.dat"), rig.datBefore);
}

}  // namespace
}  // namespace bf

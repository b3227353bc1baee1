#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/virtual_host.h"

namespace bf::test {
namespace {

struct IniFixture : ::testing::Test {
  std::string Path() { return host.SettingsDir() + "tovan.INI"; }
  VirtualHost host;
};

TEST_F(IniFixture, WriteEditsOneLineAndKeepsTheRest) {
  host.WriteIni("; my notes\r\n[TOVAN]\r\nSe000= 0\r\nDelayFactor = 3\r\n\r\n[csound]\r\nSoundOff=1\r\n");
  ASSERT_TRUE(host.profile.Write("tovan", "delayfactor", " 7", Path()));
  EXPECT_EQ(host.dir.Read("config/tovan.INI"),
            "; my notes\r\n[TOVAN]\r\nSe000= 0\r\ndelayfactor= 7\r\n\r\n[csound]\r\nSoundOff=1\r\n");
  EXPECT_EQ(host.profile.Read("Tovan", "DELAYFACTOR", Path()), "7");
  EXPECT_EQ(host.profile.Read("tovan", "Se000", Path()), "0");
}

TEST_F(IniFixture, WriteAddsKeysAndSectionsWhereTheyBelong) {
  ASSERT_TRUE(host.profile.Write("tovan", "A", "1", Path()));
  ASSERT_TRUE(host.profile.Write("csound", "SOUNDOFF", " 1", Path()));
  ASSERT_TRUE(host.profile.Write("tovan", "B", "-1", Path()));
  EXPECT_EQ(host.dir.Read("config/tovan.INI"), "[tovan]\nA=1\nB=-1\n\n[csound]\nSOUNDOFF= 1\n");
  EXPECT_EQ(host.profile.Read("csound", "SoundOff", Path()), "1");
}

TEST_F(IniFixture, ReadsWhatIsThereAndNothingElse) {
  host.WriteIni("[tovan]\nImgDir=  /pics/  \nEmpty=\n");
  EXPECT_EQ(host.profile.Read("tovan", "ImgDir", Path()), "/pics/");
  EXPECT_EQ(host.profile.Read("tovan", "Empty", Path()), "");
  EXPECT_EQ(host.profile.Read("tovan", "Missing", Path()), std::nullopt);
  EXPECT_EQ(host.profile.Read("other", "ImgDir", Path()), std::nullopt);
  EXPECT_EQ(host.profile.Read("tovan", "ImgDir", host.SettingsDir() + "none.ini"), std::nullopt);
}

TEST_F(IniFixture, FileNamesInTheFolderMatchWithoutCase) {
  host.WriteIni("[tovan]\nX=1\n");
  EXPECT_EQ(host.profile.Read("tovan", "X", host.SettingsDir() + "tovan.ini"), "1");
  ASSERT_TRUE(host.profile.Write("tovan", "X", "2", host.SettingsDir() + "TOVAN.ini"));
  EXPECT_EQ(host.dir.Read("config/tovan.INI"), "[tovan]\nX=2\n");
}

TEST_F(IniFixture, FailedWriteLeavesTheOldFile) {
  host.WriteIni("[tovan]\nX=1\n");
  host.files.readOnlyFolders.insert(host.SettingsDir());
  EXPECT_FALSE(host.profile.Write("tovan", "X", "2", Path()));
  EXPECT_EQ(host.dir.Read("config/tovan.INI"), "[tovan]\nX=1\n");
}

TEST_F(IniFixture, BinaryContentSurvivesAWrite) {
  const std::string junk("[tovan]\nA=\x01\x02\xff\nB\0C=3\n", 20);
  host.WriteIni(junk);
  ASSERT_TRUE(host.profile.Write("tovan", "Z", "9", Path()));
  const std::string after = host.dir.Read("config/tovan.INI");
  EXPECT_NE(after.find(std::string("B\0C=3", 5)), std::string::npos);
  EXPECT_NE(after.find("Z=9"), std::string::npos);
}

// Reads and writes find the same line: the first section of a name, the first key in
// it, names without case, comments and lines without "=" skipped.
TEST_F(IniFixture, ReadsAndWritesAgreeOnWhichLineCounts) {
  const std::string text =
      "x=outside\n[Tovan]\n; ImgDir=/comment/\nnot a key\nIMGDIR = /first/\nimgdir=/second/\n"
      "[other]\nImgDir=/other/\n[TOVAN]\nImgDir=/second section/\nLater=1\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"tovan", "ImgDir", "/first/"},   {"TOVAN", "imgdir", "/first/"},
      {"other", "imgdir", "/other/"},   {"tovan", "Later", std::nullopt},
      {"tovan", "x", std::nullopt},     {"tovan", "not a key", std::nullopt},
  };
  for (const auto& c : cases) {
    host.WriteIni(text);
    EXPECT_EQ(host.profile.Read(c.section, c.key, Path()), c.value) << c.section << "/" << c.key;
    // A write changes the line the read found (or adds one to the first section).
    ASSERT_TRUE(host.profile.Write(c.section, c.key, "new", Path()));
    EXPECT_EQ(host.profile.Read(c.section, c.key, Path()), "new") << c.section << "/" << c.key;
  }
}

// Reads reuse the parse while the file stays the same, and see every change to it:
// a replaced file, one rewritten in place, one removed.
TEST_F(IniFixture, ReadsFollowEveryChangeOfTheFile) {
  IniProfile ini(host.files);
  auto write = [this](const std::string& text, bool inPlace) {
    if (inPlace) {
      std::ofstream(Path(), std::ios::binary | std::ios::trunc) << text;
    } else {
      host.files.WriteAll(Path(), std::vector<uint8_t>(text.begin(), text.end()));
    }
  };
  write("[tovan]\nImgDir=/one/\n", false);
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), "/one/");
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), "/one/");
  write("[tovan]\nImgDir=/two/\n", false);  // same size, another file
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), "/two/");
  write("[tovan]\nImgDir=/three/\n", true);
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), "/three/");
  ASSERT_TRUE(ini.Write("tovan", "ImgDir", "/four/", Path()));
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), "/four/");
  std::filesystem::remove(Path());
  EXPECT_EQ(ini.Read("tovan", "ImgDir", Path()), std::nullopt);
}

}  // namespace
}  // namespace bf::test

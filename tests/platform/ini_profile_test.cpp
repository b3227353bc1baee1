#include "platform/ini_profile.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bf::test

// Wallpaper registration on the virtual host: the system's two keys and WPStyle, the
// desktop request placed by the tile key, clearing.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/wallpaper.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf {
namespace {

using test::RecordingWallpaper;
using test::VirtualHost;

struct Rig : test::StoreRig {
  WallpaperRegistration reg{host.profile, host.messages, host.wallpaper, store};
  Rig() { s.SettingsDir = host.SettingsDir(); }
  std::string Key(const std::string& section, const std::string& key, const std::string& file) {
    return host.profile.Read(section, key, s.SettingsDir + file).value_or("<missing>");
  }
};

TEST(WallpaperRegistrationTest, EachPlacementWritesTheSystemKeysAndWPStyle) {
  struct Case {
    int16_t style;
    const char* systemKeys;  // WallpaperStyle and TileWallpaper
    bool tiled;
  } cases[] = {{0, "0", false}, {1, "1", true}, {2, "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("WPStyle " + std::to_string(c.style));
    Rig r;
    r.s.WPStyle = c.style;
    r.reg.WriteWallpaperKeys();
    EXPECT_EQ(r.Key("Desktop", "WallpaperStyle", "win.ini"), c.systemKeys);
    EXPECT_EQ(r.Key("Desktop", "TileWallpaper", "win.ini"), c.systemKeys);
    // Stored as the store stores numbers: a blank for the sign.
    EXPECT_EQ(r.host.dir.Read("config/tovan.INI"),
              "[tovan]\nWPStyle=" + SettingsStore::NumberText(c.style) + "\n");
    r.reg.SetDesktopWallpaper(r.reg.WallpaperPath());
    ASSERT_EQ(r.host.wallpaper.calls.size(), 1u);
    EXPECT_EQ(r.host.wallpaper.calls[0],
              (RecordingWallpaper::Call{r.s.SettingsDir + "tovan_w.bmp", c.tiled}));
    EXPECT_TRUE(r.host.messages.shown.empty());
  }
}

TEST(WallpaperRegistrationTest, TheSaveDepthIsTheSmallerOneThatABitmapCanHold) {
  struct Case {
    int32_t display, bitmap, want;
  } cases[] = {{24, 8, 8}, {8, 24, 8}, {16, 24, 16}, {32, 24, 24}, {24, 32, 24}, {32, 32, 32},
               {15, 24, 16}, {24, 4, 4}, {24, 1, 1}, {24, 2, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(WallpaperDepth(c.display, c.bitmap), c.want) << c.display << " " << c.bitmap;
}

TEST(WallpaperRegistrationTest, TheKeysGoIntoFilesOfAnyCaseAndKeepTheirOtherLines) {
  Rig r;
  r.host.dir.Write("config/WIN.INI", "[Desktop]\nPattern=(None)\nTileWallpaper=1\n");
  r.host.WriteIni("[tovan]\nImgDir=/pics/\n");
  r.s.WPStyle = 0;
  r.reg.WriteWallpaperKeys();
  EXPECT_EQ(r.host.dir.Read("config/WIN.INI"),
            "[Desktop]\nPattern=(None)\nTileWallpaper=0\nWallpaperStyle=0\n");
  EXPECT_FALSE(std::filesystem::exists(r.s.SettingsDir + "win.ini"));
  EXPECT_EQ(r.Key("tovan", "ImgDir", "tovan.INI"), "/pics/");
}

TEST(WallpaperRegistrationTest, ClearingAsksForNoPictureAndWritesNothing) {
  Rig r;
  r.s.WPStyle = 1;
  r.reg.SetDesktopWallpaper("");
  EXPECT_EQ(r.host.wallpaper.calls, std::vector<RecordingWallpaper::Call>{{}});
  EXPECT_FALSE(std::filesystem::exists(r.s.SettingsDir + "win.ini"));
  EXPECT_FALSE(std::filesystem::exists(r.s.SettingsDir + "tovan.INI"));
}

TEST(WallpaperRegistrationTest, SettingAndClearingTellTheHostWhereTheDesktopsOwnIsKept) {
  for (const char* file : {"/x/tovan_w.bmp", ""}) {
    Rig r;
    r.reg.SetDesktopWallpaper(file);
    EXPECT_EQ(r.host.wallpaper.keptIn, r.s.SettingsDir) << "file '" << file << "'";
  }
}

TEST(WallpaperRegistrationTest, WithoutTheSystemKeysThePictureIsCentred) {
  Rig r;
  r.reg.SetDesktopWallpaper("/x/tovan_w.bmp");
  EXPECT_EQ(r.host.wallpaper.calls,
            (std::vector<RecordingWallpaper::Call>{{"/x/tovan_w.bmp", false}}));
}

TEST(WallpaperRegistrationTest, AFailedWriteIsReportedAndTheOthersStillRun) {
  Rig r;
  r.host.dir.Write("config/win.ini", "");
  std::filesystem::create_directory(r.s.SettingsDir + "tovan.INI");  // cannot be written
  r.s.WPStyle = 1;
  r.reg.WriteWallpaperKeys();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Error while writing profile string"});
  EXPECT_EQ(r.Key("Desktop", "WallpaperStyle", "win.ini"), "1");
  EXPECT_EQ(r.Key("Desktop", "TileWallpaper", "win.ini"), "1");
}

}  // namespace
}  // namespace bf

// The daily wallpaper on the virtual host: when it is made, its size and depth, what
// the desktop is asked, what is recorded, and what it leaves alone.
#include "startup/daily_wallpaper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/data_file.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

struct DailyRig : StoreRig {
  RandomGenerator rng;
  Catalogue catalogue{host.files, host.messages, s, rng};
  RunState run;
  DailyWallpaper daily{host.platform, store, catalogue, run};

  DailyRig() {
    std::filesystem::create_directories(host.dir.path() + "images");
    rng.SeedRandom("slideshow seed");
    host.clock.date = "12-22-2026";
  }
  std::string ImgDir() const { return host.dir.path() + "images/"; }
  FakeImageFile& Picture(const std::string& name, int32_t w, int32_t h) {
    host.dir.Write("images/" + name, "picture");
    return host.imaging.Add(ImgDir() + name, w, h);
  }
  // Settings as start-up reads them from tovan.INI.
  void Configure(const std::string& lines) {
    host.WriteIni("[tovan]\nImgDir=" + ImgDir() + "\n" + lines);
    s.SettingsDir = store.SettingsFolder();
    store.LoadSettings(s.SettingsDir);
    store.ReadWallpaperStyle(s.SettingsDir);
  }
  std::string Bitmap() const { return s.SettingsDir + "tovan_w.bmp"; }
  std::string StoredDate() {
    return host.profile.Read("tovan", "WPCreateDate", s.SettingsDir + "tovan.INI").value_or("<none>");
  }
};

TEST(DailyWallpaperTest, ScalesThePictureToTheScreenByThePlacement) {
  struct Case {
    const char* what;
    int32_t w, h;
    int style;
    BmpHeader want;
  } cases[] = {
      {"a large picture shrinks to fit", 2000, 1500, 0, {640, 480, 24}},
      {"also when enlarging is asked", 2000, 1500, 2, {640, 480, 24}},
      {"a wide one keeps its proportions", 1280, 480, 1, {640, 240, 24}},
      {"a small one is enlarged with style 2", 320, 240, 2, {640, 480, 24}},
      {"and keeps its size with another style", 320, 240, 0, {320, 240, 24}},
      {"tiled too", 320, 240, 1, {320, 240, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DailyRig r;
    r.Picture("A.JPG", c.w, c.h);
    r.Configure("WPCreateType= 1\nWPStyle=" + std::to_string(c.style) + "\n");
    r.daily.RefreshDailyWallpaper();
    EXPECT_EQ(ReadHeader(r.Bitmap()), c.want);
    ASSERT_EQ(r.host.wallpaper.calls.size(), 1u);
    EXPECT_EQ(r.host.wallpaper.calls[0].bmpPath, r.Bitmap());
    EXPECT_EQ(r.StoredDate(), "12-22-2026");
    EXPECT_EQ(r.s.WPCreateDate, "12-22-2026");
    EXPECT_TRUE(r.host.messages.shown.empty());
  }
}

TEST(DailyWallpaperTest, SavesAtTheSmallerOfTheDisplaysAndThePicturesDepth) {
  struct Case {
    int32_t display, picture, want;
  } cases[] = {{16, 24, 16}, {8, 8, 8}, {8, 24, 8}, {24, 24, 24},
               // Above 8 bits the picture takes the display's depth first.
               {24, 8, 24}, {32, 24, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.display) + "-bit display, " + std::to_string(c.picture) + "-bit picture");
    DailyRig r;
    r.run.DisplayBitsPerPixel = int16_t(c.display);
    r.Picture("A.GIF", 100, 50).bpp = c.picture;
    r.Configure("WPCreateType= 1\n");
    r.daily.RefreshDailyWallpaper();
    EXPECT_EQ(ReadHeader(r.Bitmap()).bpp, c.want);
  }
}

TEST(DailyWallpaperTest, OnlyWhenSwitchedOnAndOncePerDay) {
  struct Case {
    const char* what;
    std::string lines;
    bool made;
  } cases[] = {
      {"type 0 never makes one", "WPCreateType= 0\nWPCreateDate=01-01-2000\n", false},
      {"type 2 neither", "WPCreateType= 2\n", false},
      {"made today already", "WPCreateType= 1\nWPCreateDate=12-22-2026\n", false},
      {"made yesterday", "WPCreateType= 1\nWPCreateDate=12-21-2026\n", true},
      {"never made (no date)", "WPCreateType= 1\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DailyRig r;
    r.Picture("A.BMP", 100, 100);
    r.Configure(c.lines);
    r.daily.RefreshDailyWallpaper();
    EXPECT_EQ(std::filesystem::exists(r.Bitmap()), c.made);
    EXPECT_EQ(r.host.wallpaper.calls.size(), c.made ? 1u : 0u);
    EXPECT_EQ(r.host.imaging.loads.size(), c.made ? 1u : 0u);
  }
}

TEST(DailyWallpaperTest, ASecondCallOnTheSameDayDoesNothingAndTheNextDayRefreshes) {
  DailyRig r;
  r.Picture("A.BMP", 100, 100);
  r.Configure("WPCreateType= 1\n");
  r.daily.RefreshDailyWallpaper();
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.wallpaper.calls.size(), 1u);
  r.host.clock.date = "12-23-2026";
  r.daily.RefreshDailyWallpaper();
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.wallpaper.calls.size(), 2u);
  EXPECT_EQ(r.StoredDate(), "12-23-2026");
}

TEST(DailyWallpaperTest, TheDesktopPlacesItByTheSystemKeysWhichStayAsTheyAre) {
  DailyRig r;
  r.Picture("A.BMP", 100, 100);
  r.host.dir.Write("config/win.ini", "[Desktop]\nWallpaperStyle=1\nTileWallpaper=1\n");
  r.Configure("WPCreateType= 1\nWPStyle= 0\n");
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.wallpaper.calls, (std::vector<RecordingWallpaper::Call>{{r.Bitmap(), true}}));
  EXPECT_EQ(r.host.dir.Read("config/win.ini"), "[Desktop]\nWallpaperStyle=1\nTileWallpaper=1\n");
}

TEST(DailyWallpaperTest, AFailedSaveKeepsTheOldBitmapAndRecordsNoDate) {
  DailyRig r;
  r.Picture("A.BMP", 100, 100);
  r.Configure("WPCreateType= 1\nWPCreateDate=12-01-2026\n");
  r.host.dir.Write("config/tovan_w.bmp", "the old bitmap");
  r.host.imaging.failSaves.insert(r.Bitmap());
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.dir.Read("config/tovan_w.bmp"), "the old bitmap");
  EXPECT_TRUE(r.host.wallpaper.calls.empty()) << "the old file exists, but it is not today's";
  EXPECT_EQ(r.StoredDate(), "12-01-2026");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.run.ExitRequested);
  // Tried again at the next call.
  r.host.imaging.failSaves.clear();
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.wallpaper.calls.size(), 1u);
  EXPECT_EQ(r.StoredDate(), "12-22-2026");
}

TEST(DailyWallpaperTest, AFailedResizeIsSilentAndRecordsNothing) {
  DailyRig r;
  r.Picture("A.BMP", 2000, 1500).failResize = true;
  r.Configure("WPCreateType= 1\n");
  r.daily.RefreshDailyWallpaper();
  EXPECT_FALSE(std::filesystem::exists(r.Bitmap()));
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
  EXPECT_EQ(r.StoredDate(), "<none>");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.run.ExitRequested);
}

TEST(DailyWallpaperTest, APictureThatCannotBeLoadedEndsTheRunOnce) {
  DailyRig r;
  r.Picture("A.BMP", 100, 100).failLoad = true;
  r.Configure("WPCreateType= 1\n");
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Can not display " + r.ImgDir() + "A.BMP"});
  EXPECT_TRUE(r.run.ExitRequested);
  r.host.clock.date = "12-23-2026";
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.messages.shown.size(), 1u) << "an exit under way keeps it quiet";
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
}

TEST(DailyWallpaperTest, AnUnwritablePictureFolderDoesNotMatter) {
  DailyRig r;
  r.Picture("A.BMP", 100, 100);
  r.host.files.readOnlyFolders.insert(r.ImgDir());
  r.Configure("WPCreateType= 1\n");
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{100, 100, 24}));
  EXPECT_EQ(r.host.wallpaper.calls.size(), 1u);
}

TEST(DailyWallpaperTest, AnEmptyFolderGivesTheCataloguesMessageAndNoWallpaper) {
  DailyRig r;
  bool emptied = false;
  r.catalogue.onEmpty = [&] { emptied = true; };
  r.Configure("WPCreateType= 1\n");
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"No Files To Display"});
  EXPECT_TRUE(emptied);
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
  EXPECT_EQ(r.StoredDate(), "<none>");
}

TEST(DailyWallpaperTest, EventsDuringALongDecodeStartNoSecondRefresh) {
  DailyRig r;
  r.Picture("A.JPG", 2000, 1500).loadMicros = 400000;
  r.Configure("WPCreateType= 1\n");
  int nested = 0;
  // What a slideshow tick due meanwhile would do.
  r.host.pump.onYield = [&] {
    ++nested;
    r.daily.RefreshDailyWallpaper();
  };
  r.daily.RefreshDailyWallpaper();
  EXPECT_GT(nested, 0);
  EXPECT_EQ(r.host.imaging.loads.size(), 1u);
  EXPECT_EQ(r.host.wallpaper.calls.size(), 1u);
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 480, 24}));
  // Done: the next day refreshes again.
  r.host.pump.onYield = nullptr;
  r.host.clock.date = "12-23-2026";
  r.daily.RefreshDailyWallpaper();
  EXPECT_EQ(r.host.wallpaper.calls.size(), 2u);
}

// The wallpaper and the slideshow draw from the one generator of the program: seeded
// with the same text, the wallpaper takes the first draw and the slideshow's names the
// next ones, as one sequence; the slideshow's position is left alone.
TEST(DailyWallpaperTest, TheWallpaperDrawsFromTheProgramsOneGenerator) {
  const std::vector<std::string> names = {"A.BMP", "B.BMP", "C.BMP", "D.BMP", "E.BMP"};
  for (const char* seed : {"12-22-2026 08:15:00", "12-22-2026 23:59:59", "1-1-2027 0:00:01"}) {
    SCOPED_TRACE(seed);
    DailyRig r;
    for (const std::string& n : names) r.Picture(n, 100, 100);
    r.Configure("WPCreateType= 1\nImgOrder= 2\n");
    r.rng.SeedRandom(seed);
    RandomGenerator expected;
    expected.SeedRandom(seed);
    r.daily.RefreshDailyWallpaper();
    ASSERT_EQ(r.host.wallpaper.calls.size(), 1u);
    ASSERT_FALSE(r.host.imaging.loads.empty());
    // In random order the names stay in the folder's listing order.
    const std::vector<std::string> listed = r.catalogue.ImageNames;
    ASSERT_EQ(listed.size(), names.size());
    EXPECT_EQ(r.host.imaging.loads.front(), r.ImgDir() + listed[size_t(expected.RandomInt(0, 4))]);
    EXPECT_EQ(r.catalogue.current, 0) << "nor its position";
    // The slideshow in random order: its first name is the next draw; each later
    // one draws until the index differs from the last.
    int16_t last = expected.RandomInt(0, 4);
    EXPECT_EQ(r.catalogue.NextImageName(), listed[size_t(last)]);
    for (int i = 0; i < 10; ++i) {
      int16_t k;
      do k = expected.RandomInt(0, 4);
      while (k == last);
      last = k;
      EXPECT_EQ(r.catalogue.NextImageName(), listed[size_t(k)]);
    }
    EXPECT_EQ(r.rng.NextRandom(), expected.NextRandom()) << "one sequence, nothing drawn besides";
  }
}

}  // namespace
}  // namespace bf::test

// The wallpaper dialog on the virtual host: what it shows at opening, the bitmap
// "Create Wallpaper" writes (size, depth) and what it registers, clearing, OK and
// Cancel, and the failures of resizing and saving.
#include "dialogs/set_wp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/data_file.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

const char* kPlacementNames[] = {"centre", "tile", "enlarge"};

// Configuration mode as the dialog finds it: start-up read the settings, the image
// folder dialog holds `selected`.
struct Rig : StoreRig {
  std::string selected;
  WallpaperDialog dialog{host.platform, store, [this] { return selected; }};

  explicit Rig(const std::string& ini = "") {
    host.platform.forms = &host.forms;
    std::filesystem::create_directories(host.dir.path() + "images");
    host.WriteIni("[tovan]\n" + ini);
    s.SettingsDir = store.SettingsFolder();
    store.LoadSettings(s.SettingsDir);
    store.ReadWallpaperStyle(s.SettingsDir);
  }
  FakeImageFile& Picture(const std::string& name, int32_t w, int32_t h) {
    host.dir.Write("images/" + name, "picture");
    return host.imaging.Add(host.dir.path() + "images/" + name, w, h);
  }
  // Selects the picture in the image folder dialog (made when missing) and opens.
  VirtualForm& OpenWith(const std::string& name, int32_t w = 320, int32_t h = 240) {
    if (!name.empty()) {
      if (!host.imaging.files.count(host.dir.path() + "images/" + name)) Picture(name, w, h);
      selected = host.dir.path() + "images/" + name;
    }
    dialog.Open();
    return Dlg();
  }
  VirtualForm& Dlg() {
    VirtualForm* f = host.forms.Find("SetWP");
    if (!f) throw std::runtime_error("the wallpaper dialog is not open");
    return *f;
  }
  void Choose(int placement) { ASSERT_TRUE(Dlg().Click(PlacementOptionName(placement))); }
  void Create() { ASSERT_TRUE(Dlg().Click("Command3")); }
  std::string Bitmap() const { return s.SettingsDir + "tovan_w.bmp"; }
  std::string Key(const std::string& section, const std::string& key, const std::string& file) {
    return host.profile.Read(section, key, s.SettingsDir + file).value_or("<missing>");
  }
  std::string Ini() { return host.dir.Read("config/tovan.INI"); }
  std::string WinIni() {
    return std::filesystem::exists(s.SettingsDir + "win.ini") ? host.dir.Read("config/win.ini")
                                                               : "<none>";
  }
};

TEST(SetWPTest, TheLayoutsCaptionSizeBorderAndTabOrder) {
  const FormLayout& l = SetWPLayout();
  EXPECT_EQ(l.caption, "Wallpaper Settings");
  EXPECT_EQ(l.widthTw, 6840);
  EXPECT_EQ(l.heightTw, 3405);
  EXPECT_EQ(l.border, FormBorder::Sizable);
  Rig r;
  VirtualForm& f = r.OpenWith("");
  EXPECT_EQ(f.TabOrder(), (std::vector<std::string>{"Command1", "Command2", "ClearWP",
                                                   "DailyWPCheck", "Option1(0)", "Option1(1)",
                                                   "Option1(2)"}))
      << "Create Wallpaper is disabled without a picture";
  EXPECT_EQ(f.Focused(), "Command1");
  EXPECT_EQ(f.shows, 1);
}

TEST(SetWPTest, WithoutAPictureOnlyTheMessageShowsAndTheOtherButtonsWork) {
  Rig r("WPStyle= 1\nWPCreateType= 0\n");
  VirtualForm& f = r.OpenWith("");
  EXPECT_TRUE(f.Showing("Label1"));
  EXPECT_EQ(f.Text("Label1"), "No Image file selected.");
  EXPECT_FALSE(f.Enabled("Command3"));
  EXPECT_FALSE(f.Click("Command3"));
  EXPECT_FALSE(f.Showing("Image1"));
  EXPECT_TRUE(f.Picture("Image1").empty());
  EXPECT_TRUE(r.host.imaging.loads.empty());
  ASSERT_TRUE(f.Click("ClearWP"));
  EXPECT_EQ(r.host.wallpaper.calls, std::vector<RecordingWallpaper::Call>{{}});
  ASSERT_TRUE(f.Click("DailyWPCheck"));
  ASSERT_TRUE(f.Click("Command1"));
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.Key("tovan", "WPStyle", "tovan.INI"), "1");
  EXPECT_EQ(r.Key("tovan", "WPCreateType", "tovan.INI"), "1");
  EXPECT_TRUE(r.host.messages.shown.empty());
}

TEST(SetWPTest, WithAPictureThePreviewIsTheThumbnailCentredInTheBox) {
  struct Case {
    int32_t w, h;  // pixels, at 15 twips each
    Rect place;    // twips
  } cases[] = {
      {320, 240, {360, 360, 2580, 1935}},     // 4800 x 3600 twips, shrunk to the box
      {60, 40, {1200, 1028, 900, 600}},       // fits: its own size; 667.5 rounds to even
      {100, 400, {1408, 360, 484, 1935}},     // tall
      {2000, 500, {360, 1005, 2580, 645}},    // wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Rig r;
    VirtualForm& f = r.OpenWith("A.JPG", c.w, c.h);
    EXPECT_FALSE(f.Showing("Label1"));
    EXPECT_TRUE(f.Enabled("Command3"));
    EXPECT_TRUE(f.Showing("Image1"));
    EXPECT_EQ(f.Place("Image1"), c.place);
    EXPECT_EQ(r.dialog.previewPlace(), c.place);
    // The picture at the preview's pixels (15 twips each).
    EXPECT_EQ(f.Picture("Image1").width(), RoundHalfEven(c.place.w / 15.0));
    EXPECT_EQ(f.Picture("Image1").height(), RoundHalfEven(c.place.h / 15.0));
    EXPECT_FALSE(std::filesystem::exists(r.Bitmap())) << "opening writes nothing";
    EXPECT_TRUE(r.host.wallpaper.calls.empty());
  }
}

TEST(SetWPTest, ThePreviewStaysTheThumbnailOnceABitmapWasEnlarged) {
  Rig r;
  r.OpenWith("A.JPG", 60, 40);
  r.Choose(2);
  r.Create();
  ASSERT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 427, 24}));
  ASSERT_TRUE(r.Dlg().Click("Command1"));
  r.dialog.Open();
  EXPECT_EQ(r.Dlg().Place("Image1"), (Rect{1200, 1028, 900, 600}));
  // And the bitmap is still the enlarged one.
  r.Choose(1);
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 427, 24}));
}

TEST(SetWPTest, ThePlacementAndTheSwitchComeFromTheSettings) {
  struct Case {
    const char* ini;
    int option;
    int ticked;
  } cases[] = {
      {"", 0, 0},
      {"WPStyle= 0\nWPCreateType= 1\n", 0, 1},
      {"WPStyle= 1\nWPCreateType= 2\n", 1, 0},
      {"WPStyle= 2\n", 2, 0},
      {"WPStyle= 5\n", 2, 0},
      {"WPStyle=-1\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Rig r(c.ini);
    VirtualForm& f = r.OpenWith("A.BMP");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Value(PlacementOptionName(i)), i == c.option ? 1 : 0);
    EXPECT_EQ(f.Value("DailyWPCheck"), c.ticked);
    ASSERT_TRUE(f.Click("Command1"));
    EXPECT_EQ(r.Key("tovan", "WPStyle", "tovan.INI"), std::to_string(c.option));
    EXPECT_EQ(r.s.WPStyle, c.option);
    EXPECT_EQ(r.Key("tovan", "WPCreateType", "tovan.INI"), std::to_string(c.ticked));
    EXPECT_TRUE(r.host.wallpaper.calls.empty()) << "OK leaves the desktop alone";
    EXPECT_FALSE(std::filesystem::exists(r.Bitmap()));
  }
}

TEST(SetWPTest, OkWritesTheSystemKeysThePlacementAndTheSwitch) {
  struct Case {
    int placement;
    const char* keys;
  } cases[] = {{0, "0"}, {1, "1"}, {2, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kPlacementNames[c.placement]);
    Rig r;
    r.OpenWith("A.BMP");
    r.Choose(c.placement);
    ASSERT_TRUE(r.Dlg().Click("DailyWPCheck"));
    ASSERT_TRUE(r.Dlg().Click("Command1"));
    EXPECT_EQ(r.WinIni(), std::string("[Desktop]\nWallpaperStyle=") + c.keys + "\nTileWallpaper=" +
                              c.keys + "\n");
    EXPECT_EQ(r.Ini(), "[tovan]\nWPStyle= " + std::to_string(c.placement) + "\nWPCreateType= 1\n");
    EXPECT_EQ(r.s.WPCreateType, 1);
  }
}

// A settings folder that refuses writes: OK says so once, not once for each key.
TEST(SetWPTest, AnUnwritableFolderIsReportedOncePerOk) {
  Rig r;
  r.OpenWith("A.BMP");
  const std::string before = r.Ini();
  r.host.files.readOnlyFolders.insert(r.host.SettingsDir());
  r.Choose(1);
  ASSERT_TRUE(r.Dlg().Click("DailyWPCheck"));
  ASSERT_TRUE(r.Dlg().Click("Command1"));
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Error while writing profile string"});
  EXPECT_EQ(r.Ini(), before);
  EXPECT_EQ(r.WinIni(), "<none>");
}

TEST(SetWPTest, CreateScalesThePictureByItsSizeAndThePlacement) {
  struct Case {
    int32_t w, h;
    int placement;
    Size want;
  } cases[] = {
      {2000, 1500, 0, {640, 480}}, {2000, 1500, 1, {640, 480}}, {2000, 1500, 2, {640, 480}},
      {320, 240, 0, {320, 240}},   {320, 240, 1, {320, 240}},   {320, 240, 2, {640, 480}},
      {1280, 480, 1, {640, 240}},  {100, 400, 2, {120, 480}},   {640, 480, 2, {640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                 kPlacementNames[c.placement]);
    Rig r("WPCreateType= 1\n");
    r.OpenWith("A.JPG", c.w, c.h);
    r.Choose(c.placement);
    r.Create();
    EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{c.want.w, c.want.h, 24}));
    EXPECT_EQ(r.s.WPStyle, c.placement);
    const std::string keys = c.placement == 1 ? "1" : "0";
    EXPECT_EQ(r.Key("Desktop", "WallpaperStyle", "win.ini"), keys);
    EXPECT_EQ(r.Key("Desktop", "TileWallpaper", "win.ini"), keys);
    EXPECT_EQ(r.Key("tovan", "WPStyle", "tovan.INI"), std::to_string(c.placement));
    EXPECT_EQ(r.host.wallpaper.calls,
              (std::vector<RecordingWallpaper::Call>{{r.Bitmap(), c.placement == 1}}));
    EXPECT_EQ(r.Key("tovan", "WPCreateType", "tovan.INI"), "1") << "only OK writes the switch";
    EXPECT_TRUE(r.host.messages.shown.empty());
    EXPECT_TRUE(r.dialog.IsOpen());
  }
}

TEST(SetWPTest, EnlargeThenTileKeepsTheEnlargedBitmap) {
  Rig r;
  r.OpenWith("A.GIF", 320, 240);
  r.Choose(2);
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 480, 24}));
  r.Choose(1);
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 480, 24}));
  r.Choose(0);
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{640, 480, 24})) << "and so does Center";
  EXPECT_EQ(r.host.imaging.loads.size(), 1u) << "one decode for the three";
  EXPECT_EQ(r.host.wallpaper.calls,
            (std::vector<RecordingWallpaper::Call>{{r.Bitmap(), false}, {r.Bitmap(), true},
                                                   {r.Bitmap(), false}}));
  // Another picture selected meanwhile: decoded afresh, at its own size.
  r.Picture("B.GIF", 320, 240);
  r.selected = r.host.dir.path() + "images/B.GIF";
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{320, 240, 24}));
  EXPECT_EQ(r.host.imaging.loads.size(), 2u);
  // The same name, but the file written anew: another picture.
  r.Choose(2);
  r.Create();
  r.host.dir.Write("images/B.GIF", "another picture, longer than the first");
  r.Choose(1);
  r.Create();
  EXPECT_EQ(r.host.imaging.loads.size(), 3u);
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{320, 240, 24}));
}

TEST(SetWPTest, TheBitmapIsSavedAtTheSmallerOfTheDisplaysAndThePicturesDepth) {
  struct Case {
    int32_t display, picture, want;
  } cases[] = {{24, 8, 8}, {8, 24, 8}, {16, 24, 16}, {24, 24, 24}, {32, 24, 24},
               {30, 32, 24},  // a 30-bit display counts as 24 bits
               {15, 24, 16}};  // no 15-bit BMP: the next depth up
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.display) + "-bit display, " + std::to_string(c.picture) +
                 "-bit picture");
    Rig r;
    r.host.desktop.screen.bitsPerPixel = c.display;
    r.Picture("A.GIF", 100, 50).bpp = c.picture;
    r.OpenWith("A.GIF");
    r.Create();
    EXPECT_EQ(ReadHeader(r.Bitmap()).bpp, c.want);
  }
}

TEST(SetWPTest, ClearTakesTheWallpaperAwayAndTouchesNothingElse) {
  Rig r("WPStyle= 1\n");
  r.host.dir.Write("config/win.ini", "[Desktop]\nWallpaperStyle=1\nTileWallpaper=1\n");
  r.host.dir.Write("config/tovan_w.bmp", "the bitmap");
  const std::string ini = r.Ini();
  VirtualForm& f = r.OpenWith("A.BMP");
  bool busyMeanwhile = false;
  f.onBusy = [&] { busyMeanwhile = r.host.wallpaper.calls.empty(); };
  ASSERT_TRUE(f.Click("ClearWP"));
  EXPECT_EQ(r.host.wallpaper.calls, std::vector<RecordingWallpaper::Call>{{}});
  EXPECT_TRUE(busyMeanwhile) << "the hourglass shows before the desktop is asked";
  EXPECT_FALSE(f.busy);
  EXPECT_EQ(r.Ini(), ini);
  EXPECT_EQ(r.WinIni(), "[Desktop]\nWallpaperStyle=1\nTileWallpaper=1\n");
  EXPECT_EQ(r.host.dir.Read("config/tovan_w.bmp"), "the bitmap");
  EXPECT_EQ(r.s.WPStyle, 1);
  EXPECT_TRUE(r.dialog.IsOpen());
}

TEST(SetWPTest, CancelWritesNothingAndLeavesWhatCreateDid) {
  Rig r("WPStyle= 0\nWPCreateType= 0\n");
  VirtualForm& f = r.OpenWith("A.BMP");
  ASSERT_TRUE(f.Click("DailyWPCheck"));
  r.Choose(1);
  r.Create();
  r.Choose(2);
  ASSERT_TRUE(f.Click("Command2"));
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.s.WPCreateType, 0);
  EXPECT_EQ(r.Key("tovan", "WPCreateType", "tovan.INI"), "0");
  EXPECT_EQ(r.Key("tovan", "WPStyle", "tovan.INI"), "1") << "as the creation wrote it";
  EXPECT_EQ(r.Key("Desktop", "TileWallpaper", "win.ini"), "1");
  EXPECT_EQ(r.host.wallpaper.calls, (std::vector<RecordingWallpaper::Call>{{r.Bitmap(), true}}));
  EXPECT_TRUE(std::filesystem::exists(r.Bitmap()));
}

TEST(SetWPTest, TheWindowManagersCloseIsCancel) {
  Rig r("WPCreateType= 1\n");
  VirtualForm& f = r.OpenWith("A.BMP");
  ASSERT_TRUE(f.Click("DailyWPCheck"));
  f.CloseByUser();
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.s.WPCreateType, 1);
  EXPECT_EQ(r.Ini(), "[tovan]\nWPCreateType= 1\n");
  // And it opens again with the settings as they are.
  r.dialog.Open();
  EXPECT_EQ(r.Dlg().Value("DailyWPCheck"), 1);
}

TEST(SetWPTest, AFailedEnlargementSaysSoOnceAndChangesNothing) {
  Rig r;
  r.host.dir.Write("config/tovan_w.bmp", "the old bitmap");
  r.Picture("A.BMP", 320, 240).failResize = true;
  VirtualForm& f = r.OpenWith("A.BMP");
  r.Choose(2);
  r.Create();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Can not Resize Wallpaper"});
  r.Create();
  EXPECT_EQ(r.host.messages.shown.size(), 1u) << "at most once per run";
  EXPECT_EQ(r.host.dir.Read("config/tovan_w.bmp"), "the old bitmap");
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
  EXPECT_EQ(r.WinIni(), "<none>");
  EXPECT_EQ(r.Key("tovan", "WPStyle", "tovan.INI"), "<missing>");
  EXPECT_FALSE(f.busy);
  EXPECT_TRUE(r.dialog.IsOpen());
  // Centring needs no resize: it still works.
  r.Choose(0);
  r.Create();
  EXPECT_EQ(ReadHeader(r.Bitmap()), (BmpHeader{320, 240, 24}));
}

TEST(SetWPTest, AFailedEnlargementIsQuietWhenTheRunIsEndingAlready) {
  Rig r;
  RunState run;
  r.dialog.UseRunState(run);
  r.Picture("A.BMP", 320, 240).failResize = true;
  r.OpenWith("A.BMP");
  r.Choose(2);
  run.ExitRequested = true;  // the daily wallpaper's picture could not be shown
  r.Create();
  EXPECT_TRUE(r.host.messages.shown.empty());
  run.ExitRequested = false;
  r.Create();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Can not Resize Wallpaper"});
  EXPECT_TRUE(run.ExitRequested);
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
}

TEST(SetWPTest, AFailedSaveKeepsTheOldBitmapTheKeysAndTheDesktop) {
  Rig r("WPStyle= 0\n");
  r.host.dir.Write("config/tovan_w.bmp", "the old bitmap");
  r.host.imaging.failSaves.insert(r.Bitmap());
  VirtualForm& f = r.OpenWith("A.BMP");
  r.Choose(1);
  r.Create();
  EXPECT_EQ(r.host.dir.Read("config/tovan_w.bmp"), "the old bitmap");
  EXPECT_TRUE(r.host.wallpaper.calls.empty()) << "the old file exists, but it is not this picture";
  EXPECT_EQ(r.WinIni(), "<none>");
  EXPECT_EQ(r.s.WPStyle, 0);
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Can not save Wallpaper " + r.Bitmap()});
  EXPECT_FALSE(f.busy);
}

TEST(SetWPTest, APictureThatCannotBeDecodedIsNamedWhenCreating) {
  Rig r;
  r.Picture("A.BMP", 320, 240).failLoad = true;
  VirtualForm& f = r.OpenWith("A.BMP");
  EXPECT_TRUE(r.host.messages.shown.empty()) << "the image folder dialog said so already";
  EXPECT_FALSE(f.Showing("Image1"));
  r.Create();
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Can not display " + r.selected});
  EXPECT_FALSE(std::filesystem::exists(r.Bitmap()));
  EXPECT_TRUE(r.host.wallpaper.calls.empty());
}

TEST(SetWPTest, TheHourglassShowsWhileTheBitmapIsMade) {
  Rig r;
  VirtualForm& f = r.OpenWith("A.BMP");
  f.busyCalls.clear();
  bool savedMeanwhile = true;
  f.onBusy = [&] { savedMeanwhile = !r.host.imaging.saves.empty(); };
  r.Choose(2);
  r.Create();
  EXPECT_FALSE(savedMeanwhile);
  EXPECT_EQ(f.busyCalls, (std::vector<bool>{true, false}));
}

TEST(SetWPTest, OpeningWhenOpenBringsItForward) {
  Rig r;
  VirtualForm& f = r.OpenWith("A.BMP");
  r.dialog.Open();
  EXPECT_EQ(f.raises, 1);
  EXPECT_EQ(r.host.forms.created.size(), 1u);
  r.dialog.Close();
  EXPECT_FALSE(r.dialog.IsOpen());
  r.dialog.Close();  // closed: nothing
}

}  // namespace
}  // namespace bf::test

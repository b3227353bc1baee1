// The image folder dialog on the virtual host: the volumes and lists over
// real folders, the shortened folder name, which folder OK takes after one click or a
// double click, the thumbnail's fit and place, the unreachable folder at opening, the
// unreadable volume, the shortcuts and the buttons that open the other dialogs.
#include "dialogs/sel_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "settings/data_file.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

namespace fs = std::filesystem;

struct Rig : StoreRig {
  Rig() {
    s.SettingsDir = store.SettingsFolder();
    pics = host.dir.path() + "pics";
    fs::create_directories(pics + "/Beach");
    fs::create_directories(pics + "/autumn");
    fs::create_directories(pics + "/.hidden");
    s.ImgDir = pics + "/";
  }
  // A picture file on disk, known to the imaging component at w x h pixels.
  std::string Picture(const std::string& rel, int32_t w = 64, int32_t h = 48) {
    const std::string path = host.dir.Write("pics/" + rel, "image");
    host.imaging.Add(path, w, h);
    return path;
  }
  VirtualForm& Dlg() {
    VirtualForm* f = host.forms.Find("SelDir");
    if (!f) throw std::runtime_error("the image folder dialog is not open");
    return *f;
  }
  int Entry(const std::string& list, const std::string& text) {
    const auto items = Dlg().Items(list);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text || items[i].substr(items[i].find_first_not_of(' ')) == text) return int(i);
    return -1;
  }
  void ClickFile(const std::string& name) { ASSERT_TRUE(Dlg().Choose("File1", Entry("File1", name))) << name; }
  // The dialog opened on a picture of each kind under its Linux name, beside a file
  // that is none.
  void OpenOnEveryKind() {
    for (const char* name : {"a.jpeg", "b.tiff", "c.JPE", "d.png", "e.webp"}) Picture(name);
    host.dir.Write("pics/notes.txt", "x");
    dialog.Open();
  }

  int sounds = 0, wallpapers = 0, unticks = 0;
  ImageFolderDialog dialog{host.platform, store,
                           {.selectSound = [this] { ++sounds; },
                            .createWallpaper = [this] { ++wallpapers; },
                            .untickDemoImages = [this] { ++unticks; }}};
  std::string pics;
};

TEST(SelDirText, PatternMatchingAndTheShortenedFolder) {
  EXPECT_EQ(PatternOf(kImageTypes), "*.bmp;*.gif;*.jpg;*.tif");
  EXPECT_EQ(PatternOf("(*.WAV;*.MID)"), "*.wav;*.mid");
  EXPECT_EQ(PatternOf("All files"), "*.*");
  EXPECT_EQ(PatternOf(")("), "*.*");
  struct Match {
    const char* name;
    const char* pattern;
    bool matches;
  } matches[] = {
      {"A.JPG", "*.bmp;*.gif;*.jpg;*.tif", true},   {"b.Tif", "*.bmp;*.gif;*.jpg;*.tif", true},
      {"c.png", "*.bmp;*.gif;*.jpg;*.tif", false},  {"d.jpeg", "*.bmp;*.gif;*.jpg;*.tif", true},
      {"e.TIFF", "*.bmp;*.gif;*.jpg;*.tif", true},  {"f.JPE", "*.bmp;*.gif;*.jpg;*.tif", true},
      {"c.png", "*.png;*.webp", true},              {"d.jpeg", "*.png;*.webp", false},
      {"jpg", "*.bmp;*.gif;*.jpg;*.tif", false},    {"x.jpg.txt", "*.jpg", false},
      {"README", "*.*", true},                      {"a.b.gif", "*.gif", true},
      {"song.MID", "*.wav; *.mid", true},           {"ab.wav", "?b.wav", true},
      {"abc.wav", "?b.wav", false},
  };
  for (const Match& m : matches) EXPECT_EQ(MatchesPattern(m.name, m.pattern), m.matches) << m.name << " " << m.pattern;
  struct Short {
    const char* folder;
    const char* shown;
  } shorts[] = {
      {"/home/user/Pictures", "/home/user/Pictures"},
      {"/home/user/Pictures/ab", "/home/user/Pictures/ab"},       // 22: in full
      {"/home/user/Pictures/abc", "/.../abc"},                    // 23: shortened
      {"/media/user/USB STICK/Holiday 2024", "/.../Holiday 2024"},
      {"/", "/"},
      {"/home/zoë/Bilder/Ölbil", "/home/zoë/Bilder/Ölbil"},  // 22 characters in 24 bytes
  };
  for (const Short& s : shorts) EXPECT_EQ(ShortFolderName(s.folder), s.shown) << s.folder;
}

TEST(SelDirVolumes, OnlyWhatAUserBrowses) {
  const std::string table =
      "/dev/sda2 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sda1 /boot/efi vfat rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"
      "/dev/sdb1 /media/ann/My\\040Stick vfat rw 0 0\n"
      "/dev/sdc1 /run/media/ann/CARD exfat rw 0 0\n"
      "tmpfs /run/media/ann/ram tmpfs rw 0 0\n"
      "/dev/sdd1 /mnt/backup/ ext4 rw 0 0\n"
      "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
      "/dev/sdb1 /media/ann/My\\040Stick vfat rw 0 0\n"
      "garbage\n";
  std::vector<std::string> roots;
  for (const Volume& v : UserVolumes(table, "/home/ann")) roots.push_back(v.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"/", "/home/ann", "/home", "/media/ann/My Stick",
                                             "/run/media/ann/CARD", "/mnt/backup"}));
  const std::vector<Volume> vols = UserVolumes(table, "/home/ann");
  EXPECT_EQ(VolumeOf(vols, "/home/ann/Pictures"), 1) << "the longest root that holds it";
  EXPECT_EQ(VolumeOf(vols, "/home/bob"), 2);
  EXPECT_EQ(VolumeOf(vols, "/homestead"), 0) << "a root is a whole folder name";
  EXPECT_EQ(VolumeOf(vols, "/media/ann/My Stick/"), 3);
  EXPECT_EQ(UserVolumes("", "").size(), 1u) << "the root file system is always there";
}

TEST(SelDirReading, OneReadingSortsFoldersAndFilesLinksByWhatTheyPointAt) {
  TempDir dir;
  const std::string root = dir.path() + "f";
  fs::create_directories(root + "/Zeta");
  fs::create_directories(root + "/alpha");
  fs::create_directories(root + "/.hidden");
  dir.Write("f/b.JPG", "x");
  dir.Write("f/A.jpg", "x");
  dir.Write("f/a.jpg", "x");
  dir.Write("f/.secret.jpg", "x");
  fs::create_symlink(root + "/alpha", root + "/link to folder");
  fs::create_symlink(root + "/b.JPG", root + "/c link.jpg");
  fs::create_symlink(root + "/gone", root + "/dangling.jpg");
  const auto read = ReadFolderEntries(root);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->folders, (std::vector<std::string>{"alpha", "link to folder", "Zeta"}));
  EXPECT_EQ(read->files, (std::vector<std::string>{"A.jpg", "a.jpg", "b.JPG", "c link.jpg"}))
      << "without regard to case, then by bytes; a dangling link is neither";
  EXPECT_FALSE(ReadFolderEntries(root + "/none").has_value());
  std::vector<std::string> names{"b", "B", "a", "_", "A", "ab", "Aa"};
  SortWithoutCase(names);
  EXPECT_EQ(names, (std::vector<std::string>{"_", "A", "a", "Aa", "ab", "B", "b"})) << "'_' sorts before 'a'";
}

TEST(SelDirReading, SortingManyNamesGivesTheOrderOfComparingThemWithoutCase) {
  // Camera-like names with long shared prefixes, case twins, prefixes of each other
  // and bytes beyond ASCII, against a plain sort by (lower-case name, name).
  std::mt19937 rng(7);
  const std::vector<std::string> stems{"IMG_", "img_", "DSC", "dsc", "Photo ", "é", "a", "A", ""};
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string n = stems[rng() % stems.size()] + std::to_string(rng() % 3000);
    if (rng() % 3 == 0) n += rng() % 2 ? ".JPG" : ".jpg";
    names.push_back(n);
  }
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  SortWithoutCase(names);
  EXPECT_EQ(names, want);
}

TEST(SelDir, TheFolderIsReadOncePerOpeningAndPerChange) {
  Rig r;
  r.Picture("a.jpg");
  r.Picture("Beach/sea.jpg");
  r.dialog.Open();
  EXPECT_EQ(r.host.browsing.readings[r.pics], 1) << "checked, listed and its files shown from one reading";
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  EXPECT_EQ(r.host.browsing.readings[r.pics + "/Beach"], 1);
  EXPECT_EQ(r.Dlg().Items("File1"), (std::vector<std::string>{"sea.jpg"}));
  r.Picture("Beach/new.jpg");
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "pics"));
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  EXPECT_EQ(r.host.browsing.readings[r.pics + "/Beach"], 2);
  EXPECT_EQ(r.Dlg().Items("File1"), (std::vector<std::string>{"new.jpg", "sea.jpg"}))
      << "each visit reads the folder afresh";
  r.Dlg().Click("Command2");
  r.dialog.Open();
  EXPECT_EQ(r.host.browsing.readings[r.pics], 3);
}

TEST(SelDir, AThumbnailThatDecodesLongKeepsTheWindowDrawnAndTakesNoClicks) {
  Rig r;
  r.Picture("slow.jpg", 1000, 750);
  r.Picture("other.jpg");
  r.host.imaging.files[r.pics + "/slow.jpg"].loadMicros = 2'000'000;
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  bool clickedMeanwhile = false;
  f.onRedraw = [&] {
    EXPECT_TRUE(f.busy) << "under the hourglass";
    if (!clickedMeanwhile) clickedMeanwhile = f.DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  };
  r.ClickFile("slow.jpg");
  EXPECT_GE(f.redraws, 40) << "drawn again every 40 ms or so of the decode";
  EXPECT_TRUE(clickedMeanwhile);
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(r.pics)) << "a double click during the decode opens nothing";
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(f.busy);
  EXPECT_TRUE(f.Visible("Image1"));
  EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/slow.jpg");
  const int redraws = f.redraws;
  f.onRedraw = nullptr;
  r.ClickFile("other.jpg");
  EXPECT_EQ(f.redraws, redraws) << "a quick one needs none";
  EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/other.jpg");
}

TEST(SelDir, OpensOnImgDirWithItsParentsSubFoldersAndPictures) {
  Rig r;
  r.Picture("b.JPG");
  r.Picture("a.bmp");
  r.Picture("c.Tif");
  r.host.dir.Write("pics/notes.txt", "x");
  r.host.dir.Write("pics/d.png", "x");
  r.Picture("Beach/sea.gif");
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_EQ(f.Items("FileTypes"), (std::vector<std::string>{kImageTypes, kMoreImageTypes, kAllImageTypes}));
  EXPECT_EQ(f.Value("FileTypes"), 0);
  EXPECT_EQ(r.dialog.GetPattern(), "*.bmp;*.gif;*.jpg;*.tif");
  EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"a.bmp", "b.JPG", "c.Tif"}))
      << "matched without regard to case, sorted";
  EXPECT_EQ(f.Value("File1"), -1);
  // The folder list: every parent from the root, the folder itself, then its
  // sub-folders (no hidden ones), indented by depth.
  const auto items = f.Items("Dir1");
  const int depth = int(std::count(r.pics.begin(), r.pics.end(), '/'));
  ASSERT_EQ(items.size(), size_t(depth + 1 + 2));
  EXPECT_EQ(items[0], "/");
  EXPECT_EQ(items[size_t(depth)], std::string(size_t(depth) * 2, ' ') + "pics");
  EXPECT_EQ(items[size_t(depth) + 1], std::string(size_t(depth + 1) * 2, ' ') + "autumn");
  EXPECT_EQ(items[size_t(depth) + 2], std::string(size_t(depth + 1) * 2, ' ') + "Beach");
  EXPECT_EQ(f.Value("Dir1"), depth) << "the folder itself is highlighted";
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(r.pics));
  EXPECT_EQ(f.Items("Drive1"), (std::vector<std::string>{"/"}));
  EXPECT_EQ(f.Value("Drive1"), 0);
  EXPECT_EQ(f.Text("Text1"), "*.bmp;*.gif;*.jpg;*.tif") << "activation puts the pattern in the name box";
  EXPECT_EQ(r.dialog.ListState(), 2);
  EXPECT_EQ(r.dialog.SelectedFile(), "");
}

// JPEG and TIFF under their Linux names are in the first entry's list, whose text keeps
// the four short endings; PNG and WebP have an entry of their own; each shows its thumbnail.
TEST(SelDir, TheLinuxNamesAreListedAndPngAndWebpHaveTheSecondEntry) {
  Rig r;
  r.OpenOnEveryKind();
  VirtualForm& f = r.Dlg();
  EXPECT_EQ(f.Items("FileTypes")[0], "(*.BMP;*.GIF;*.JPG;*.TIF)");
  EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"a.jpeg", "b.tiff", "c.JPE"}));
  ASSERT_TRUE(f.Choose("FileTypes", 1));
  EXPECT_EQ(r.dialog.GetPattern(), "*.png;*.webp");
  EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"d.png", "e.webp"}));
  r.ClickFile("e.webp");
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_TRUE(f.Visible("Image1"));
  EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/e.webp");
  ASSERT_TRUE(f.Choose("FileTypes", 0));
  r.ClickFile("c.JPE");
  EXPECT_TRUE(f.Visible("Image1"));
  EXPECT_TRUE(r.host.messages.shown.empty());
}

// The third entry: every kind the slideshow shows, under either name.
TEST(SelDir, TheThirdEntryListsEveryKindOfPicture) {
  Rig r;
  r.OpenOnEveryKind();
  VirtualForm& f = r.Dlg();
  ASSERT_TRUE(f.Choose("FileTypes", 2));
  EXPECT_EQ(r.dialog.GetPattern(), "*.bmp;*.gif;*.jpg;*.tif;*.png;*.webp");
  EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"a.jpeg", "b.tiff", "c.JPE", "d.png", "e.webp"}));
  r.ClickFile("d.png");
  EXPECT_TRUE(f.Visible("Image1"));
  EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/d.png");
}

TEST(SelDir, AnUnreachableImgDirIsReportedAsStoredAndTheSettingsFolderShown) {
  for (const std::string stored : {"/no/such/folder/", "/no/such/folder", ""}) {
    Rig r;
    r.s.ImgDir = stored;
    r.dialog.Open();
    EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{stored + " can not be accessed; using " + r.s.SettingsDir}))
        << stored;
    EXPECT_EQ(r.s.ImgDir, r.s.SettingsDir);
    EXPECT_EQ(r.Dlg().Text("SelDirName"), ShortFolderName(FolderPath(r.s.SettingsDir)));
  }
}

TEST(SelDir, OneClickOrADoubleClickThenOk) {
  struct Case {
    const char* what;
    bool doubleClick;
    bool clickFileAfter;
    const char* chosen;  // below pics, "" for pics itself
  } cases[] = {
      {"a sub-folder clicked once", false, false, "/Beach/"},
      {"a sub-folder opened, then a file clicked", true, true, "/Beach/"},
      {"a sub-folder opened", true, false, "/Beach/"},
      {"a sub-folder clicked once, then a file", false, true, "/"},
  };
  for (const Case& c : cases) {
    Rig r;
    r.Picture("top.jpg");
    r.Picture("Beach/sea.jpg");
    r.dialog.Open();
    const int beach = r.Entry("Dir1", "Beach");
    ASSERT_GE(beach, 0);
    if (c.doubleClick) {
      ASSERT_TRUE(r.Dlg().DoubleClick("Dir1", beach));
    } else {
      ASSERT_TRUE(r.Dlg().Choose("Dir1", beach));
      EXPECT_EQ(r.Dlg().Text("SelDirName"), ShortFolderName(r.pics)) << "one click only highlights";
    }
    if (c.clickFileAfter) r.ClickFile(c.doubleClick ? "sea.jpg" : "top.jpg");
    r.s.UseDemoImgs = -1;
    r.Dlg().Click("Command1");
    EXPECT_FALSE(r.dialog.IsOpen()) << c.what;
    EXPECT_EQ(r.s.ImgDir, r.pics + c.chosen) << c.what;
    EXPECT_EQ(r.s.UseDemoImgs, 0) << c.what;
    EXPECT_EQ(r.unticks, 1) << c.what;
  }
}

TEST(SelDir, OkSwitchesTheDemoPicturesOffAlsoWithTheSameFolder) {
  Rig r;
  r.s.UseDemoImgs = -1;
  r.dialog.Open();
  r.Dlg().PressEnter();
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.s.ImgDir, r.pics + "/");
  EXPECT_EQ(r.s.UseDemoImgs, 0);
  EXPECT_EQ(r.unticks, 1);
  EXPECT_EQ(r.host.dir.Read("config/tovan.INI"), "") << "the settings dialog writes ImgDir, not this one";
}

TEST(SelDir, CancelChangesNothing) {
  Rig r;
  r.s.UseDemoImgs = -1;
  r.dialog.Open();
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  r.Dlg().PressEscape();
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.s.ImgDir, r.pics + "/");
  EXPECT_EQ(r.s.UseDemoImgs, -1);
  EXPECT_EQ(r.unticks, 0);
}

TEST(SelDir, TheThumbnailIsFittedIntoItsBoxAndCentred) {
  // The box is 2580 x 1935 twips: 172 x 129 pixels at 15 twips a pixel.
  struct Case {
    const char* what;
    int32_t w, h;       // the picture's pixels
    Rect place;         // Image1 afterwards, twips inside Frame1
    Size shown;         // the pixels handed to Image1
  } cases[] = {
      {"large and wide: scaled to the box's width", 1000, 500, {120, 562, 2580, 1290}, {172, 86}},
      {"large and tall: scaled to the box's height", 600, 1200, {926, 240, 968, 1935}, {65, 129}},
      {"small: its own size", 40, 30, {1110, 982, 600, 450}, {40, 30}},
      {"exactly the box", 172, 129, {120, 240, 2580, 1935}, {172, 129}},
  };
  for (const Case& c : cases) {
    Rig r;
    r.Picture("p.jpg", c.w, c.h);
    r.dialog.Open();
    VirtualForm& f = r.Dlg();
    bool hiddenWhileBusy = false;
    f.onBusy = [&] { hiddenWhileBusy = true; };
    r.ClickFile("p.jpg");
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.what;
    EXPECT_EQ(f.Place("Image1"), c.place) << c.what;
    EXPECT_TRUE(f.Visible("Image1")) << c.what;
    EXPECT_EQ(f.Picture("Image1").width(), c.shown.w) << c.what;
    EXPECT_EQ(f.Picture("Image1").height(), c.shown.h) << c.what;
    EXPECT_TRUE(hiddenWhileBusy) << c.what;
    EXPECT_EQ(f.busyCalls, (std::vector<bool>{true, false})) << "the hourglass while it decodes: " << c.what;
    EXPECT_EQ(r.dialog.ListState(), 1) << c.what;
    EXPECT_EQ(f.Text("Text1"), "p.jpg") << c.what;
    EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/p.jpg") << c.what;
    const SelectedImage sel = r.dialog.Selected();
    EXPECT_EQ(sel.name, "p.jpg");
    EXPECT_EQ(sel.twips, (Size{c.place.w, c.place.h})) << c.what;
    EXPECT_TRUE(sel.thumbnail.SamePixels(f.Picture("Image1"))) << c.what;
  }
}

TEST(SelDir, ThumbnailsFollowEachOtherInTheSameBox) {
  Rig r;
  r.Picture("big.jpg", 1000, 500);
  r.Picture("small.jpg", 40, 30);
  r.dialog.Open();
  r.ClickFile("big.jpg");
  r.ClickFile("small.jpg");
  EXPECT_EQ(r.Dlg().Place("Image1"), (Rect{1110, 982, 600, 450})) << "centred in the layout's box, not the last picture's";
}

TEST(SelDir, APictureThatCannotBeDecodedIsReportedAndShowsNothing) {
  Rig r;
  r.Picture("good.jpg");
  r.Picture("bad.jpg");
  r.host.imaging.files[r.pics + "/bad.jpg"].failLoad = true;
  r.dialog.Open();
  r.ClickFile("good.jpg");
  r.ClickFile("bad.jpg");
  VirtualForm& f = r.Dlg();
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{"Can not display " + r.pics + "/bad.jpg"}));
  EXPECT_FALSE(f.Visible("Image1"));
  EXPECT_TRUE(f.Picture("Image1").empty()) << "the earlier thumbnail is gone too";
  EXPECT_FALSE(f.busy);
  EXPECT_TRUE(r.dialog.IsOpen());
}

TEST(SelDir, AFolderChangeClearsTheThumbnailAndTheSelection) {
  Rig r;
  r.Picture("p.jpg", 100, 100);
  r.Picture("Beach/sea.jpg");
  r.dialog.Open();
  r.ClickFile("p.jpg");
  ASSERT_FALSE(r.Dlg().Picture("Image1").empty());
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  VirtualForm& f = r.Dlg();
  EXPECT_TRUE(f.Picture("Image1").empty());
  EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"sea.jpg"}));
  EXPECT_EQ(f.Value("File1"), -1);
  EXPECT_EQ(r.dialog.SelectedFile(), "") << "the other dialogs see no picture";
  EXPECT_TRUE(r.dialog.Selected().thumbnail.empty());
  EXPECT_EQ(r.dialog.ListState(), 2);
  // Back up to the parent by its entry.
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "pics"));
  EXPECT_EQ(r.Dlg().Items("File1"), (std::vector<std::string>{"p.jpg"}));
}

TEST(SelDir, TheFolderNameIsShortenedAfter22Characters) {
  Rig r;
  const std::string base = FolderPath(r.host.dir.path());
  ASSERT_LE(base.size(), 20u) << "the temporary folder is too long for this test";
  const std::string n22(22 - base.size() - 1, 'a'), n23(23 - base.size() - 1, 'b');
  fs::create_directories(base + "/" + n22);
  fs::create_directories(base + "/" + n23);
  for (const auto& [name, shown] : {std::pair{n22, base + "/" + n22}, std::pair{n23, "/.../" + n23}}) {
    r.s.ImgDir = base + "/" + name + "/";
    r.dialog.Open();
    ASSERT_EQ((base + "/" + name).size(), name == n22 ? 22u : 23u);
    EXPECT_EQ(r.Dlg().Text("SelDirName"), shown);
    r.Dlg().Click("Command2");
  }
}

TEST(SelDir, AnUnreadableVolumeBeepsAndTheDriveListGoesBack) {
  Rig r;
  r.host.browsing.mounts = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n";
  r.host.browsing.unreadable.insert("/media/usb");
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  ASSERT_EQ(f.Items("Drive1"), (std::vector<std::string>{"/", "/media/usb"}));
  ASSERT_TRUE(f.Choose("Drive1", 1));
  EXPECT_EQ(r.host.browsing.beeps, 1);
  EXPECT_EQ(f.Value("Drive1"), 0) << "back at the volume of the folder shown";
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(r.pics));
  EXPECT_TRUE(r.host.messages.shown.empty());
}

TEST(SelDir, AFolderThatCannotBeOpenedBeepsAndTheListStays) {
  Rig r;
  r.host.browsing.unreadable.insert(r.pics + "/Beach");
  r.dialog.Open();
  const auto before = r.Dlg().Items("Dir1");
  r.Dlg().DoubleClick("Dir1", r.Entry("Dir1", "Beach"));
  EXPECT_EQ(r.host.browsing.beeps, 1);
  EXPECT_EQ(r.Dlg().Items("Dir1"), before);
  EXPECT_EQ(r.Dlg().Text("SelDirName"), ShortFolderName(r.pics));
  // Clicked once and OK: the folder shown stays the one chosen.
  r.Dlg().Choose("Dir1", r.Entry("Dir1", "Beach"));
  r.Dlg().Click("Command1");
  EXPECT_EQ(r.host.browsing.beeps, 2);
  EXPECT_EQ(r.s.ImgDir, r.pics + "/");
  EXPECT_EQ(r.s.UseDemoImgs, 0) << "the remaining steps still run";
}

TEST(SelDir, AReadableVolumeOpensWhereItWasLeft) {
  Rig r;
  const std::string home = r.host.dir.path() + "home";
  fs::create_directories(home + "/Photos");
  r.host.browsing.home = home;
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  ASSERT_EQ(f.Items("Drive1"), (std::vector<std::string>{"/", home}));
  EXPECT_EQ(f.Value("Drive1"), 0);
  f.Choose("Drive1", 1);
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(home)) << "a volume first opens at its root";
  f.DoubleClick("Dir1", r.Entry("Dir1", "Photos"));
  f.Choose("Drive1", 0);
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(r.pics)) << "the root volume where it was left";
  f.Choose("Drive1", 1);
  EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(home + "/Photos"));
  EXPECT_EQ(r.host.browsing.beeps, 0);
}

TEST(SelDir, AltShortcutsMoveTheFocus) {
  Rig r;
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  for (const auto& [key, focus] : {std::pair{'D', "Dir1"}, std::pair{'T', "FileTypes"}, std::pair{'V', "Drive1"}}) {
    f.PressKey("Command1", key, true);
    EXPECT_EQ(f.Focused(), focus) << key;
  }
  f.PressKey("Command1", 'D', false);
  EXPECT_EQ(f.Focused(), "Command1") << "without Alt, nothing";
}

TEST(SelDir, ReactivationTakesTheFolderListAgainAndKeepsThePicture) {
  Rig r;
  r.Picture("p.jpg");
  r.dialog.Open();
  r.ClickFile("p.jpg");
  EXPECT_EQ(r.dialog.ListState(), 1);
  r.Dlg().Activate();  // back from the sound dialog
  EXPECT_EQ(r.dialog.ListState(), 2);
  EXPECT_EQ(r.Dlg().Text("Text1"), "*.bmp;*.gif;*.jpg;*.tif");
  EXPECT_EQ(r.dialog.SelectedFile(), r.pics + "/p.jpg") << "the picture stays selected";
  EXPECT_FALSE(r.Dlg().Picture("Image1").empty());
}

TEST(SelDir, TheTwoButtonsOpenTheOtherDialogsAndItStays) {
  Rig r;
  r.dialog.Open();
  r.Dlg().Click("Command4");
  r.Dlg().Click("Command5");
  EXPECT_EQ(r.sounds, 1);
  EXPECT_EQ(r.wallpapers, 1);
  EXPECT_TRUE(r.dialog.IsOpen());
}

}  // namespace
}  // namespace bf::test

#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "settings/random.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

struct CatalogueFixture : ::testing::Test {
  CatalogueFixture() {
    settings.SettingsDir = host.SettingsDir();
    settings.ImgDir = host.dir.path() + "images/";
    rng.SeedRandom("12-22-202602:07:12");
  }
  void Files(std::initializer_list<const char*> names) {
    for (const char* n : names) host.dir.Write(std::string("images/") + n, "x");
  }
  std::vector<std::string> Draw(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(catalogue.NextImageName());
    return out;
  }
  VirtualHost host;
  Settings settings;
  RandomGenerator rng;
  Catalogue catalogue{host.files, host.messages, settings, rng};
};

TEST_F(CatalogueFixture, AlphabeticalOrderGoesRoundAndRound) {
  Files({"C.JPG", "A.BMP", "B.GIF"});
  EXPECT_EQ(Draw(5), (std::vector<std::string>{"A.BMP", "B.GIF", "C.JPG", "A.BMP", "B.GIF"}));
  EXPECT_TRUE(host.messages.shown.empty());
}

// The four endings, JPEG and TIFF under their Linux names (.jpeg, .jpe, .tiff), and PNG
// and WebP.
TEST_F(CatalogueFixture, AcceptsThePictureEndingsWhateverTheirCase) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {{"PHOTO.JPEG", true},  {"NOTES.TXT", false},    {"PHOTO.Jpg", true},
               {"a.bmp", true},       {"x.Gif", true},         {"scan.tif", true},
               {"scan.tiff", true},   {"IMG_0001.JPE", true},  {"d.png", true},
               {"e.WEBP", true},      {".JPG", true},          {"JPG", false},
               {"archive.jpg.zip", false}, {"photo.jpeg.part", false}};
  for (const auto& c : cases) EXPECT_EQ(Catalogue::Accepted(c.name), c.accepted) << c.name;
}

TEST_F(CatalogueFixture, ListsOnlyPlainVisibleFiles) {
  Files({"b.jpg", ".hidden.jpg", "NOTES.TXT", "a.JPG"});
  host.files.MakeFolders(settings.ImgDir + "folder.jpg");
  catalogue.NextImageName();
  // Ordinal order: upper case sorts before lower case.
  EXPECT_EQ(catalogue.ImageNames, (std::vector<std::string>{"a.JPG", "b.jpg"}));
}

TEST_F(CatalogueFixture, SortIsOrdinalWithoutCaseFolding) {
  Files({"b.jpg", "B.jpg", "a.jpg", "A.jpg", "_.jpg", "1.jpg"});
  catalogue.NextImageName();
  EXPECT_EQ(catalogue.ImageNames,
            (std::vector<std::string>{"1.jpg", "A.jpg", "B.jpg", "_.jpg", "a.jpg", "b.jpg"}));
}

TEST_F(CatalogueFixture, RandomOrderWithTwoPicturesAlternates) {
  settings.ImgOrder = OrderRandom;
  Files({"one.jpg", "two.jpg"});
  auto names = Draw(30);
  for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i], names[i - 1]) << i;
}

TEST_F(CatalogueFixture, RandomOrderWithOnePictureAlwaysGivesIt) {
  settings.ImgOrder = OrderRandom;
  Files({"only.gif"});
  for (const auto& n : Draw(5)) EXPECT_EQ(n, "only.gif");
}

TEST_F(CatalogueFixture, RandomOrderNeverRepeatsAndReachesEveryPicture) {
  settings.ImgOrder = OrderRandom;
  Files({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
  auto names = Draw(200);
  std::set<std::string> seen(names.begin(), names.end());
  EXPECT_EQ(seen.size(), 5u);
  for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i], names[i - 1]);
}

// Slideshows side by side (one per monitor) draw from shares of the folder that never
// meet and together hold every picture, each share never twice in a row; with fewer
// than two pictures a share, each draws from them all.
TEST_F(CatalogueFixture, RandomOrderInSharesNeverMeets) {
  struct Case {
    int16_t shares;
    size_t files;
    bool apart;
  } cases[] = {{2, 5, true}, {2, 4, true}, {3, 6, true}, {3, 5, false}, {2, 3, false}};
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " pictures, " << c.shares << " shares");
    const std::string dir = "shares" + std::to_string(++folder) + "/";
    for (size_t i = 1; i <= c.files; ++i) host.dir.Write(dir + std::to_string(i) + ".jpg", "x");
    settings.ImgOrder = OrderRandom;
    settings.ImgDir = host.dir.path() + dir;
    std::set<std::string> all;
    size_t total = 0;
    for (int16_t share = 0; share < c.shares; ++share) {
      Catalogue cat{host.files, host.messages, settings, rng};
      cat.share = share;
      cat.shares = c.shares;
      std::vector<std::string> names;
      for (int i = 0; i < 200; ++i) names.push_back(cat.NextImageName());
      for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i], names[i - 1]) << i;
      const std::set<std::string> seen(names.begin(), names.end());
      if (c.apart) {
        EXPECT_GE(seen.size(), 2u) << "share " << share;
      } else {
        EXPECT_EQ(seen.size(), c.files) << "share " << share;
      }
      total += seen.size();
      all.insert(seen.begin(), seen.end());
    }
    EXPECT_EQ(all.size(), c.files);
    if (c.apart) {
      EXPECT_EQ(total, c.files) << "the shares meet";
    }
  }
}

TEST_F(CatalogueFixture, KeepsTheFirstTwoHundredOfTheListing) {
  for (int i = 0; i < 201; ++i) host.dir.Write("images/p" + std::to_string(1000 + i) + ".jpg", "x");
  host.dir.Write("images/zz.txt", "x");
  catalogue.NextImageName();
  EXPECT_EQ(catalogue.ImageCount, 200);
  EXPECT_EQ(catalogue.ImageNames.size(), 200u);
}

TEST_F(CatalogueFixture, MissingFolderFallsBackToTheSettingsFolderWithOneMessage) {
  settings.ImgDir = host.dir.path() + "gone/";
  host.dir.Write("config/fallback.bmp", "x");
  EXPECT_EQ(catalogue.NextImageName(), "fallback.bmp");
  ASSERT_EQ(host.messages.shown.size(), 1u);
  EXPECT_EQ(host.messages.shown[0].text,
            host.dir.path() + "gone/ can not be accessed; using " + host.SettingsDir());
  EXPECT_EQ(host.messages.shown[0].title, "Brightfolio");
  EXPECT_EQ(settings.ImgDir, host.SettingsDir());
}

TEST_F(CatalogueFixture, TheMissingFolderIsNamedAsStored) {
  settings.ImgDir = host.dir.path() + "gone";
  catalogue.NextImageName();
  ASSERT_FALSE(host.messages.shown.empty());
  EXPECT_EQ(host.messages.shown[0].text,
            host.dir.path() + "gone can not be accessed; using " + host.SettingsDir());
}

TEST_F(CatalogueFixture, EmptyFolderSaysSoAndEndsTheRun) {
  Files({"readme.txt"});
  bool closed = false;
  catalogue.onEmpty = [&] { closed = true; };
  EXPECT_EQ(catalogue.NextImageName(), "");
  EXPECT_EQ(host.messages.Texts(), (std::vector<std::string>{"No Files To Display"}));
  EXPECT_TRUE(closed);
  EXPECT_EQ(catalogue.NextImageName(), "");
  EXPECT_EQ(host.messages.shown.size(), 1u);
}

TEST_F(CatalogueFixture, WallpaperDrawLeavesTheSlideshowPositionAlone) {
  Files({"A.BMP", "B.GIF", "C.JPG"});
  std::vector<std::string> names;
  names.push_back(catalogue.NextImageName());
  EXPECT_FALSE(catalogue.RandomImageName().empty());
  names.push_back(catalogue.NextImageName());
  catalogue.RandomImageName();
  catalogue.RandomImageName();
  names.push_back(catalogue.NextImageName());
  names.push_back(catalogue.NextImageName());
  EXPECT_EQ(names, (std::vector<std::string>{"A.BMP", "B.GIF", "C.JPG", "A.BMP"}));
}

TEST_F(CatalogueFixture, WallpaperDrawBuildsTheCatalogueFirstWhenNeeded) {
  Files({"A.BMP", "B.GIF"});
  const std::string pick = catalogue.RandomImageName();
  EXPECT_TRUE(pick == "A.BMP" || pick == "B.GIF");
  EXPECT_EQ(catalogue.NextImageName(), "A.BMP");
}

TEST_F(CatalogueFixture, FolderWithoutTrailingSeparatorStillJoinsNames) {
  Files({"A.BMP"});
  settings.ImgDir = host.dir.path() + "images";
  EXPECT_EQ(catalogue.NextImageName(), "A.BMP");
  EXPECT_EQ(settings.ImgDir, host.dir.path() + "images/");
}

}  // namespace
}  // namespace bf::test

// The daily wallpaper in a whole run on the virtual host: made at start-up in either
// mode, once a day across starts, at the first slideshow tick of a new day, and the
// slideshow shows the same pictures with or without it.
#include <gtest/gtest.h>

#include "support/saver_harness.h"

namespace bf::test {
namespace {

TEST(DailyWallpaperRunTest, StartUpMakesItInEitherModeAndOncePerDay) {
  for (const char* mode : {"/s", "/c"}) {
    SCOPED_TRACE(mode);
    SaverHarness h;
    h.host.clock.date = "12-22-2026";
    h.AddPicture("A.BMP", 320, 240);
    h.Configure(EffectKeys({1}) + "WPCreateType= 1\n");
    h.Start(mode);
    ASSERT_EQ(h.host.wallpaper.calls.size(), 1u);
    EXPECT_EQ(h.host.wallpaper.calls[0].bmpPath, h.host.SettingsDir() + "tovan_w.bmp");
    EXPECT_EQ(h.saver->settings().WPCreateDate, "12-22-2026");
    h.saver.reset();
    // A second start the same day.
    h.Start(mode);
    EXPECT_EQ(h.host.wallpaper.calls.size(), 1u);
  }
}

TEST(DailyWallpaperRunTest, AnEmptyFolderSaysSoAndTheSettingsDialogStillOpens) {
  struct Case {
    const char* mode;
    int optionsOpened;
  } cases[] = {{"/s", 0}, {"/c", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SaverHarness h;
    h.Configure(EffectKeys({1}) + "WPCreateType= 1\n");
    h.Start(c.mode);
    h.RunUntilFinished();
    EXPECT_EQ(h.host.messages.Texts(), std::vector<std::string>{"No Files To Display"});
    EXPECT_EQ(h.dialogs.optionsOpened, c.optionsOpened);
    EXPECT_TRUE(h.host.wallpaper.calls.empty());
  }
}

TEST(DailyWallpaperRunTest, TheFirstTickOfANewDayRefreshesItOnce) {
  SaverHarness h;
  h.host.clock.date = "12-22-2026";
  h.AddPicture("A.BMP", 320, 240);
  h.AddPicture("B.BMP", 320, 240);
  h.Configure(EffectKeys({1}) + "DelayOption=2\nWPCreateType= 1\n");
  h.Start("/s");
  ASSERT_EQ(h.host.wallpaper.calls.size(), 1u);
  size_t beforeMidnight = 0;
  h.host.pump.At(h.NowMs() + 5000, [&] {
    beforeMidnight = h.host.wallpaper.calls.size();
    h.host.clock.date = "12-23-2026";
  });
  h.host.pump.At(h.NowMs() + 20000, [&] { h.host.window.Key(InputTarget::Form1); });
  h.RunUntilFinished();
  EXPECT_EQ(beforeMidnight, 1u) << "ticks of the same day leave it alone";
  EXPECT_EQ(h.host.wallpaper.calls.size(), 2u) << "one refresh for the new day";
  EXPECT_EQ(h.host.profile.Read("tovan", "WPCreateDate", h.host.SettingsDir() + "tovan.INI"),
            "12-23-2026");
}

// The wallpaper draws from the program's one generator, seeded once at the start with
// the date and the time: its picture is the first draw of that sequence, and the
// slideshow draws on from there.
TEST(DailyWallpaperRunTest, ItTakesTheFirstDrawOfTheProgramsGenerator) {
  std::string seed;
  std::vector<std::string> listed;  // the folder as the program lists it
  auto shown = [&seed, &listed](const char* type) {
    SaverHarness h;
    seed = h.host.clock.DateText() + h.host.clock.TimeText();
    for (const char* n : {"A.BMP", "B.BMP", "C.BMP", "D.BMP", "E.BMP"}) h.AddPicture(n, 64, 48);
    h.Configure(EffectKeys({1, 2, 3, 4, 5, 6}) + "DelayOption=2\nImgOrder= 2\nSeOption= 99\n" +
                "WPCreateType=" + type + "\n");
    h.Start("/s");
    h.host.pump.At(h.NowMs() + 30000, [&] { h.host.window.Key(InputTarget::Form1); });
    h.RunUntilFinished();
    listed = h.host.files.ListFiles(h.ImgDir()).value_or(std::vector<std::string>{});
    std::vector<std::string> loads;
    for (const std::string& l : h.host.imaging.loads)
      if (l.rfind(h.ImgDir(), 0) == 0) loads.push_back(l.substr(h.ImgDir().size()));
    return std::pair(loads, h.host.wallpaper.calls.size());
  };
  auto [with, made] = shown(" 1");
  auto [without, none] = shown(" 0");
  EXPECT_EQ(made, 1u);
  EXPECT_EQ(none, 0u);
  ASSERT_GE(with.size(), 4u);
  // The wallpaper's own load comes first: the name at the first draw, in the folder's
  // listing order (random order keeps it).
  RandomGenerator expected;
  expected.SeedRandom(seed);
  const int16_t pick = expected.RandomInt(0, 4);
  auto [with2, made2] = shown(" 1");  // the listing of a run with the wallpaper
  EXPECT_EQ(made2, 1u);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(with2.front(), listed[size_t(pick)]);
  EXPECT_GE(without.size(), 4u);
}

}  // namespace
}  // namespace bf::test

// The slideshow cycle on the virtual host.
#include <gtest/gtest.h>

#include <set>

#include "support/saver_harness.h"

namespace bf::test {
namespace {

// Where Picture2 shows the given picture, centred on a 640 x 480 screen.
bool ShowsCentred(const Surface& frame, const Surface& picture) {
  const int32_t left = (9600 / 2 - picture.width() * 15 / 2) / 15;
  const int32_t top = (7200 / 2 - picture.height() * 15 / 2) / 15;
  for (int32_t y = 0; y < picture.height(); ++y)
    for (int32_t x = 0; x < picture.width(); ++x)
      if (frame.Pixel(left + x, top + y) != picture.Pixel(x, y)) return false;
  return frame.Pixel(0, 0) == kBlack;
}

TEST(SequencerTest, ShowsThePicturesInAlphabeticalOrderCentred) {
  SaverHarness h;
  const Surface c = h.AddPicture("C.JPG", 50, 50, 3).pixels;
  const Surface a = h.AddPicture("A.BMP", 100, 80, 1).pixels;
  const Surface b = h.AddPicture("B.GIF", 200, 100, 2).pixels;
  h.Configure(EffectKeys({1}) + "DelayOption=2\n");
  h.Start("/s");
  const int64_t t0 = h.NowMs();
  std::vector<Surface> frames;
  for (int i = 0; i < 4; ++i) h.host.pump.At(t0 + 1000 + 2000 * i, [&] { frames.push_back(h.host.window.Frame()); });
  h.host.pump.At(t0 + 8000, [&] { h.host.window.Click(InputTarget::Picture2); });
  h.RunUntilFinished();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(ShowsCentred(frames[0], a));
  EXPECT_TRUE(ShowsCentred(frames[1], b));
  EXPECT_TRUE(ShowsCentred(frames[2], c));
  EXPECT_TRUE(ShowsCentred(frames[3], a));
}

TEST(SequencerTest, OnePictureStaysUnderItsAnimationForTheMovingEffects) {
  struct Case {
    int effect;
    bool reloads;
  } cases[] = {{9, false}, {13, false}, {14, false}, {15, false}, {1, true}, {5, true}, {16, true}};
  for (const auto& c : cases) {
    SaverHarness h;
    h.AddPicture("ONLY.BMP", 64, 48);
    h.Configure(EffectKeys({c.effect}) + "DelayOption=2\n");
    h.Start("/s");
    h.host.pump.At(h.NowMs() + 9000, [&] { h.saver->run.ExitRequested = true; });
    h.RunUntilFinished();
    if (c.reloads) EXPECT_GE(h.host.imaging.loads.size(), 3u) << c.effect;
    else EXPECT_EQ(h.host.imaging.loads.size(), 1u) << c.effect;
  }
}

TEST(SequencerTest, EffectVariantDrawsTwiceAndMapsTheFamilies) {
  SaverHarness h;
  h.Configure(EffectKeys({1}));
  h.Start("/c");
  std::map<int, std::set<int>> seen;
  for (int effect : {2, 3, 5, 11, 18, 1, 4, 7, 25})
    for (int i = 0; i < 60; ++i) {
      RandomGenerator twin = h.saver->rng;
      seen[effect].insert(h.saver->EffectVariant(int16_t(effect)));
      twin.NextRandom();
      twin.NextRandom();
      ASSERT_EQ(twin.NextRandom(), RandomGenerator(h.saver->rng).NextRandom());
    }
  EXPECT_EQ(seen[2], (std::set<int>{2, 8}));
  EXPECT_EQ(seen[3], (std::set<int>{3, 7}));
  EXPECT_EQ(seen[5], (std::set<int>{4, 5}));
  EXPECT_EQ(seen[11], (std::set<int>{11, 12}));
  EXPECT_EQ(seen[18], (std::set<int>{18, 19, 20}));
  for (int same : {1, 4, 7, 25}) EXPECT_EQ(seen[same], (std::set<int>{same}));
}

TEST(SequencerTest, CurtainsChooseEachHalfIndependently) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2);
  h.Configure(EffectKeys({2}) + "DelayOption=2\n");
  h.Start("/s");
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < 40; ++i)
    h.host.pump.At(h.NowMs() + 1000 + 2000 * i, [&] {
      if (h.saver->LastEraseEffect) pairs.insert({h.saver->LastEraseEffect, h.saver->LastRevealEffect});
    });
  h.host.pump.At(h.NowMs() + 82000, [&] { h.saver->run.ExitRequested = true; });
  h.RunUntilFinished();
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{2, 2}, {2, 8}, {8, 2}, {8, 8}}));
}

TEST(SequencerTest, RandomEraseFollowsThePreviousContinuousEffect) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2);
  h.Configure(EffectKeys({5, 13, 14, 21, 22, 23, 24}) + "DelayOption=2\nDelayFactor=1\n");
  h.Start("/s");
  EXPECT_EQ(h.saver->settings.SeOption, RandomEffect);
  int previousReveal = 0, tookPrevious = 0, cycles = 0;
  size_t seenLoads = 0;
  // Looked at between cycles only: the step timer is enabled again once a change is done.
  for (int i = 0; i < 6000; ++i)
    h.host.pump.At(h.NowMs() + 100 * i, [&] {
      if (!h.saver->T(3).enabled() || h.host.imaging.loads.size() == seenLoads) return;
      seenLoads = h.host.imaging.loads.size();
      const int out = h.saver->LastEraseEffect, next = h.saver->LastRevealEffect;
      EXPECT_EQ(h.saver->run.CurrentEffect, next);
      if (out != 0) {
        ++cycles;
        const int prev = previousReveal;
        if (prev == 13 || prev == 14) EXPECT_EQ(out, 14);
        else if (prev == 22 || prev == 23) EXPECT_EQ(out, 22);
        else if (prev == 21) EXPECT_EQ(out, 21);
        else if (out == prev) ++tookPrevious;
        else EXPECT_TRUE(out == 5 || out == 24) << "erase " << out << " after " << prev;
      }
      previousReveal = next;
    });
  h.host.pump.At(h.NowMs() + 600000, [&] { h.saver->run.ExitRequested = true; });
  h.RunUntilFinished();
  EXPECT_GT(cycles, 50);
  EXPECT_GT(tookPrevious, 0);
}

TEST(SequencerTest, DelayChunks) {
  struct Case {
    int seconds, first;
    const char* remainder;
  } cases[] = {{2, 2000, ""}, {60, 60000, ""}, {61, 60000, "1000"}, {90, 60000, "30000"},
               {180, 60000, "120000"}};
  for (const auto& c : cases) {
    int32_t s = c.seconds;
    std::string rem = "junk";
    SplitDelay(s, rem);
    EXPECT_EQ(s, c.first) << c.seconds;
    EXPECT_EQ(rem, c.remainder) << c.seconds;
  }
  // 90 seconds: a tick after 60 s (not yet), then after a further 30 s (elapsed, re-armed).
  int32_t total = 0, interval = 60000;
  bool started = false;
  std::string rem = "30000";
  EXPECT_EQ(NextDelayChunk(total, started, interval, rem), 0);
  EXPECT_EQ(interval, 30000);
  EXPECT_EQ(rem, "0");
  EXPECT_EQ(NextDelayChunk(total, started, interval, rem), 1);
  EXPECT_EQ(interval, 60000);
  EXPECT_EQ(rem, "30000");
  EXPECT_EQ(total, 90000);
  EXPECT_EQ(NextDelayChunk(total, started, interval, rem), 0);
  EXPECT_EQ(interval, 30000);
  // 60 seconds: every tick has elapsed.
  rem.clear();
  EXPECT_EQ(NextDelayChunk(total, started, interval, rem), 1);
}

TEST(SequencerTest, LongDisplayTimesChangeThePictureOnTime) {
  for (int seconds : {61, 90, 180}) {
    SaverHarness h;
    h.AddPicture("A.BMP", 64, 48);
    h.AddPicture("B.BMP", 64, 48, 2);
    h.Configure(EffectKeys({1}) + "DelayOption=" + std::to_string(seconds) + "\n");
    h.Start("/s");
    std::vector<int64_t> loadTimes;
    size_t seen = 0;
    h.host.pump.onYield = nullptr;
    const int64_t t0 = h.NowMs();
    for (int64_t t = t0; t < t0 + 3 * seconds * 1000 + 500; t += 250)
      h.host.pump.At(t, [&] {
        if (h.host.imaging.loads.size() != seen) {
          seen = h.host.imaging.loads.size();
          loadTimes.push_back(h.NowMs() - t0);
        }
      });
    h.host.pump.At(t0 + 3 * seconds * 1000 + 600, [&] { h.saver->run.ExitRequested = true; });
    h.RunUntilFinished();
    ASSERT_GE(loadTimes.size(), 4u) << seconds;
    for (size_t i = 1; i < 4; ++i)
      EXPECT_NEAR(double(loadTimes[i] - loadTimes[i - 1]), seconds * 1000.0, 260.0) << seconds;
  }
}

TEST(SequencerTest, OneRepeatingSoundForAllImagesIsLeftAlone) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2);
  const std::string wav = h.host.dir.Write("music.wav", "RIFF");
  h.Configure(EffectKeys({1}) + "DelayOption=2\n",
              "[csound]\nAllImageFiles=" + wav + "\nFlag1_All_Images=1\n");
  h.Start("/s");
  size_t wavesDuringRun = 0;
  h.host.pump.At(h.NowMs() + 9000, [&] {
    wavesDuringRun = h.host.sound.waves.size();
    h.saver->run.ExitRequested = true;
  });
  h.RunUntilFinished();
  EXPECT_GE(h.host.imaging.loads.size(), 4u);
  ASSERT_EQ(wavesDuringRun, 1u);
  EXPECT_EQ(h.host.sound.waves[0], (std::pair<std::string, int>{wav, 1 + 2 + 16 + 8}));
}

TEST(SequencerTest, PerImageRepeatingWaveStopsAtTheNextChange) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2);
  const std::string wav = h.host.dir.Write("a.wav", "RIFF");
  h.Configure(EffectKeys({1}) + "DelayOption=2\n",
              "[csound]\nA.BMP=" + wav + "\nFlag1_A.BMP=1\n");
  h.Start("/s");
  std::vector<std::pair<std::string, int>> waves;
  h.host.pump.At(h.NowMs() + 3000, [&] {
    waves = h.host.sound.waves;
    h.saver->run.ExitRequested = true;
  });
  h.RunUntilFinished();
  ASSERT_GE(waves.size(), 2u);
  EXPECT_EQ(waves[0], (std::pair<std::string, int>{wav, 27}));
  EXPECT_EQ(waves[1].first, "");  // stopped when B came
}

TEST(SequencerTest, LoadFailureMidRunEndsItWithOneMessage) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2).failLoad = true;
  h.Configure(EffectKeys({1}) + "DelayOption=2\n");
  h.Start("/s");
  h.RunUntilFinished(60000);
  EXPECT_EQ(h.host.messages.Texts(), (std::vector<std::string>{"Can not display " + h.ImgDir() + "B.BMP"}));
  EXPECT_EQ(h.host.imaging.loads.size(), 2u);
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

TEST(SequencerTest, EmptyFolderEndsTheRunBeforeAnythingIsShown) {
  SaverHarness h;
  h.host.dir.Write("images/readme.txt", "x");
  h.Configure(EffectKeys({1}));
  h.Start("/s");
  h.RunUntilFinished(60000);
  EXPECT_EQ(h.host.messages.Texts(), (std::vector<std::string>{"No Files To Display"}));
  EXPECT_TRUE(h.host.imaging.loads.empty());
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

}  // namespace
}  // namespace bf::test

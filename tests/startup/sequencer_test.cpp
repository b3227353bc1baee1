// The slideshow cycle on the virtual host.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "effects/effect_table.h"
#include "startup/sequencer.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

// Which halves every image change ran, read off what a viewer and the virtual host see: the
// shapes a step half leaves half-done on the shown picture (black spreading over the old
// picture, the new one spreading over black), the animation timers, and whether pixels of a
// running animation's pictures go black again (no trails) or stay.
class CycleWatch {
 public:
  enum Shape { kRows = 1, kColumns = 2, kOther = 4 };
  struct Cycle {
    int eraseShapes = 0, revealShapes = 0;  // Shape bits
    bool flyingBefore = false, flyingStopped = false;
    bool zoomOut = false, cornerZoomOut = false;  // only erase halves run these timers
    bool done = false;
    // The family whose timer was running when the change was done (Steps: none).
    Family revealFamily = Family::Steps;
    bool picturePixelsErased = false;
    int currentEffect = 0;  // the run's CurrentEffect when the change was done
  };

  // Looks at every yield and, for the trails, every 100 ms until untilMs.
  CycleWatch(SaverHarness& h, int64_t untilMs) : h_(h) {
    h_.host.pump.onYield = [this] { Look(false); };
    for (int64_t t = h_.NowMs(); t < untilMs; t += 100) h_.host.pump.At(t, [this] { Look(true); });
  }
  ~CycleWatch() { h_.host.pump.onYield = nullptr; }
  CycleWatch(const CycleWatch&) = delete;
  CycleWatch& operator=(const CycleWatch&) = delete;
  // Changes that were seen to the end of the display time after them.
  std::vector<Cycle> Complete() const {
    return cycles_.empty() ? cycles_ : std::vector<Cycle>(cycles_.begin(), cycles_.end() - 1);
  }

 private:
  const WindowTimers& timers() const { return h_.saver->timers(); }
  const Surface& PictureOf(const std::string& path) { return h_.host.imaging.files[path].pixels; }

  // The shape of a half-done step half on the shown picture over picture pic; 0 when the
  // shown picture does not show pic and black both, or shows anything else.
  static int ShapeOf(const Surface& p2, const Surface& pic) {
    const int32_t w = p2.width(), h = p2.height();
    if (w == 0 || w != pic.width() || h != pic.height()) return 0;
    std::vector<int8_t> shown(size_t(w) * h, -1);  // 1 picture, 0 black, -1 cannot tell
    bool any[2] = {false, false};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = p2.Pixel(x, y), want = pic.Pixel(x, y);
        if (want == kBlack) continue;
        if (v != want && v != kBlack) return 0;
        shown[size_t(y) * w + x] = v == want;
        any[v == want] = true;
      }
    if (!any[0] || !any[1]) return 0;
    auto uniform = [&](bool rows) {
      for (int32_t i = 0; i < (rows ? h : w); ++i) {
        int8_t first = -1;
        for (int32_t j = 0; j < (rows ? w : h); ++j) {
          const int8_t v = rows ? shown[size_t(i) * w + j] : shown[size_t(j) * w + i];
          if (v < 0) continue;
          if (first < 0) first = v;
          if (v != first) return false;
        }
      }
      return true;
    };
    return uniform(true) ? kRows : uniform(false) ? kColumns : kOther;
  }

  void Look(bool probe) {
    const auto& loads = h_.host.imaging.loads;
    const Scene* scene = h_.host.window.scene();
    if (loads.empty() || !scene || !h_.saver) return;
    while (cycles_.size() < loads.size()) {
      cycles_.push_back(Cycle{});
      cycles_.back().flyingBefore = flying_;
      haveWindow_ = false;
    }
    Cycle& c = cycles_.back();
    const WindowTimers& t = timers();
    if (!t.slideshow.enabled() && !c.done) {
      c.zoomOut |= t.zoomOut.enabled();
      c.cornerZoomOut |= t.cornerZoomOut.enabled();
      c.flyingStopped |= c.flyingBefore && !t.flyingTick.enabled();
      const Surface& shown = scene->shownPicture.surface;
      if (scene->shownPicture.visible) {
        if (loads.size() >= 2) c.eraseShapes |= ShapeOf(shown, PictureOf(loads[loads.size() - 2]));
        c.revealShapes |= ShapeOf(shown, PictureOf(loads.back()));
      }
    } else if (t.slideshow.enabled()) {
      if (!c.done) {
        c.done = true;
        c.revealFamily = t.flyingTick.enabled()     ? Family::Flying
                         : t.cornerZoomIn.enabled() ? Family::CornerZoom
                         : t.zoomIn.enabled()       ? Family::Zoom
                                                    : Family::Steps;
        c.currentEffect = h_.saver->run().CurrentEffect;
      }
      // Every probe, and every corner-zoom step, which are few and short.
      if (probe || t.cornerZoomIn.enabled()) WatchWindow(scene->form1, c);
    }
    flying_ = t.flyingTick.enabled();
  }

  void WatchWindow(const Surface& form1, Cycle& c) {
    if (haveWindow_ && form1.generation() != windowGeneration_) {
      const auto& before = window_.pixels();
      const auto& now = form1.pixels();
      for (size_t i = 0; i < now.size() && !c.picturePixelsErased; ++i)
        c.picturePixelsErased = before[i] != kBlack && now[i] == kBlack;
    }
    window_ = form1;
    windowGeneration_ = form1.generation();
    haveWindow_ = true;
  }

  SaverHarness& h_;
  std::vector<Cycle> cycles_;
  bool flying_ = false;
  Surface window_;
  uint64_t windowGeneration_ = 0;
  bool haveWindow_ = false;
};

// Where the shown picture shows the given picture, centred on a 640 x 480 screen.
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

// While a picture stands between changes, only what the screen shows holds pixels: the
// shown picture (or for the floating copies the next picture and the window they are drawn
// on); the black erase source, an undrawn window and the loaded bitmap hold none, and after
// a step or whole reveal the next picture keeps only its size. At 4K each of them would be
// some 30 MB.
TEST(SequencerTest, BetweenChangesOnlyWhatIsShownHoldsPixels) {
  struct Case {
    int effect;
    bool floats;
  } cases[] = {{1, false}, {3, false}, {25, false}, {10, false}, {9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("effect " + std::to_string(c.effect));
    SaverHarness h;
    h.AddPicture("A.BMP", 100, 80, 1);
    h.AddPicture("B.BMP", 120, 90, 2);
    h.Configure(EffectKeys({c.effect}) + "DelayOption=5\n");
    h.Start("/s");
    const int64_t t0 = h.NowMs();
    int checks = 0;
    // Once after the first picture came, once after the second.
    for (int64_t at : {t0 + 4000, t0 + 9500})
      h.host.pump.At(at, [&] {
        ++checks;
        const Scene& s = *h.host.window.scene();
        EXPECT_TRUE(s.blankPicture.OneColour()) << at - t0;
        EXPECT_FALSE(h.saver->image().HasImage()) << at - t0;
        if (c.floats) {
          EXPECT_FALSE(s.nextPicture.OneColour()) << "the copies are drawn from it";
          return;
        }
        EXPECT_TRUE(s.shownPicture.visible);
        EXPECT_FALSE(s.shownPicture.surface.OneColour());
        EXPECT_TRUE(s.form1.OneColour()) << at - t0;
        EXPECT_TRUE(s.nextPicture.OneColour()) << at - t0;
        EXPECT_EQ(s.nextPicture.width(), s.shownPicture.surface.width()) << "the erase halves lay out on it";
        EXPECT_EQ(s.nextPicture.height(), s.shownPicture.surface.height());
      });
    h.host.pump.At(t0 + 10000, [&] { h.host.window.Click(InputTarget::Picture2); });
    h.RunUntilFinished();
    EXPECT_EQ(checks, 2);
  }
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
    h.host.pump.At(h.NowMs() + 9000, [&] { h.saver->Terminate(); });
    h.RunUntilFinished();
    if (c.reloads) EXPECT_GE(h.host.imaging.loads.size(), 3u) << c.effect;
    else EXPECT_EQ(h.host.imaging.loads.size(), 1u) << c.effect;
  }
}

TEST(SequencerTest, EffectVariantDrawsTwiceAndMapsTheFamilies) {
  RandomGenerator rng;
  rng.SeedRandom("01-02-200312:34:56");
  std::map<int, std::set<int>> seen;
  for (int effect : {2, 3, 5, 11, 18, 1, 4, 7, 25})
    for (int i = 0; i < 60; ++i) {
      RandomGenerator twin = rng;
      seen[effect].insert(EffectVariant(rng, int16_t(effect)));
      twin.NextRandom();
      twin.NextRandom();
      ASSERT_EQ(twin.NextRandom(), RandomGenerator(rng).NextRandom());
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
  // Curtain 2 draws across the columns, its variant 8 across the rows.
  auto effectOf = [](int shapes) {
    return shapes == CycleWatch::kColumns ? 2 : shapes == CycleWatch::kRows ? 8 : 0;
  };
  CycleWatch watch(h, h.NowMs() + 82000);
  h.host.pump.At(h.NowMs() + 82000, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();
  std::set<std::pair<int, int>> pairs;
  const auto seen = watch.Complete();
  for (size_t i = 1; i < seen.size(); ++i)
    pairs.insert({effectOf(seen[i].eraseShapes), effectOf(seen[i].revealShapes)});
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{2, 2}, {2, 8}, {8, 2}, {8, 8}}));
}

TEST(SequencerTest, RandomEraseFollowsThePreviousContinuousEffect) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.BMP", 64, 48, 2);
  h.Configure(EffectKeys({5, 13, 14, 21, 22, 23, 24}) + "DelayOption=2\nDelayFactor=1\n");
  h.Start("/s");
  EXPECT_EQ(h.saver->settings().SeOption, RandomEffect);
  CycleWatch watch(h, h.NowMs() + 600000);
  h.host.pump.At(h.NowMs() + 600000, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();

  // Blinds (5) spread in whole rows, the circle (24) in neither rows nor columns; the
  // flying pair, zoom and the corner zooms each run on their own timer, the second
  // of each pair keeping its trails on the window. Only erase halves zoom out.
  auto stepEffect = [](int shapes) {
    return shapes == CycleWatch::kRows ? 5 : shapes == CycleWatch::kOther ? 24 : 0;
  };
  auto revealOf = [&](const CycleWatch::Cycle& c) {
    switch (c.revealFamily) {
      case Family::Flying: return c.picturePixelsErased ? 13 : 14;
      case Family::CornerZoom: return c.picturePixelsErased ? 22 : 23;
      case Family::Zoom: return 21;
      default: return stepEffect(c.revealShapes);
    }
  };
  auto eraseOf = [&](const CycleWatch::Cycle& c) {
    if (c.flyingStopped) return 14;
    if (c.zoomOut) return 21;
    if (c.cornerZoomOut) return 22;
    return stepEffect(c.eraseShapes);
  };
  int previousReveal = 0, tookPrevious = 0, cycles = 0;
  const auto seen = watch.Complete();
  for (size_t i = 0; i < seen.size(); ++i) {
    const int out = i == 0 ? 0 : eraseOf(seen[i]), next = revealOf(seen[i]);
    EXPECT_EQ(seen[i].currentEffect, next) << "change " << i;
    if (i > 0) {
      EXPECT_NE(out, 0) << "change " << i << " after " << previousReveal;
    }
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
  }
  EXPECT_GT(cycles, 50);
  EXPECT_GT(tookPrevious, 0);
}

// The Blocks effects (3 and its variant 7) draw their cells from the platform's
// uniform source: on the virtual host every run shows the same frames.
TEST(SequencerTest, BlocksDrawTheSameOnEveryVirtualRun) {
  struct Run {
    std::vector<uint64_t> frames;  // the shown picture at every yield, hashed
    int64_t draws = 0;
  };
  auto run = [](uint64_t seed) {
    SaverHarness h;
    if (seed) h.host.uniform.Seed(seed);
    h.AddPicture("A.BMP", 160, 120);
    h.AddPicture("B.BMP", 160, 120, 2);
    h.Configure(EffectKeys({3}) + "DelayOption=2\n");
    h.Start("/s");
    Run r;
    h.host.pump.onYield = [&] {
      const Scene* s = h.host.window.scene();
      if (!s || !s->shownPicture.visible) return;
      uint64_t v = 1469598103934665603u;
      for (uint32_t p : s->shownPicture.surface.pixels()) v = (v ^ p) * 1099511628211u;
      if (r.frames.empty() || r.frames.back() != v) r.frames.push_back(v);
    };
    h.host.pump.At(h.NowMs() + 5000, [&] { h.saver->Terminate(); });
    h.RunUntilFinished();
    h.host.pump.onYield = nullptr;
    r.draws = h.host.uniform.draws;
    return r;
  };
  const Run first = run(0), second = run(0), reseeded = run(12345);
  EXPECT_GT(first.draws, 0);
  EXPECT_GT(first.frames.size(), 10u) << "the blocks were seen arriving one by one";
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_EQ(first.draws, second.draws);
  EXPECT_NE(first.frames, reseeded.frames) << "the cells come from the platform's source";
}

TEST(SequencerTest, DelayChunks) {
  struct Case {
    int seconds, first;
    std::optional<int32_t> rest;  // the milliseconds after the first tick, if any
  } cases[] = {{2, 2000, std::nullopt}, {60, 60000, std::nullopt}, {61, 60000, 1000},
               {90, 60000, 30000},      {180, 60000, 120000}};
  for (const auto& c : cases) {
    const DelaySplit split = SplitDelay(c.seconds);
    EXPECT_EQ(split.firstMs, c.first) << c.seconds;
    EXPECT_EQ(split.rest.has_value(), c.rest.has_value()) << c.seconds;
    if (split.rest && c.rest) {
      EXPECT_EQ(split.rest->leftMs, *c.rest) << c.seconds;
      EXPECT_EQ(split.rest->totalMs, c.seconds * 1000) << c.seconds;
    }
  }
  // 90 seconds: a tick after 60 s (not yet), then after a further 30 s (elapsed, re-armed).
  const std::optional<LongDelay> start = SplitDelay(90).rest;
  ASSERT_TRUE(start);
  DelayTick tick = NextDelayChunk(*start);
  EXPECT_FALSE(tick.elapsed);
  EXPECT_EQ(tick.intervalMs, 30000);
  EXPECT_EQ(tick.after.leftMs, 0);
  tick = NextDelayChunk(tick.after);
  EXPECT_TRUE(tick.elapsed);
  EXPECT_EQ(tick.intervalMs, 60000);
  EXPECT_EQ(tick.after.leftMs, 30000);
  EXPECT_EQ(tick.after.totalMs, 90000);
  tick = NextDelayChunk(tick.after);
  EXPECT_FALSE(tick.elapsed);
  EXPECT_EQ(tick.intervalMs, 30000);
  // 60 seconds: every tick has elapsed, with nothing to count down.
  EXPECT_FALSE(SplitDelay(60).rest);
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
    h.host.pump.At(t0 + 3 * seconds * 1000 + 600, [&] { h.saver->Terminate(); });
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
    h.saver->Terminate();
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
    h.saver->Terminate();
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

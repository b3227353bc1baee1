// Loading a picture and fitting it to what its effect needs, on the virtual host.
#include <gtest/gtest.h>

#include "startup/image_loader.h"
#include "support/forwarding_image.h"
#include "support/pixels.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

// The loader as the saver window builds it, over the loaded image of the virtual imaging
// (or an instance the test wraps), with the settings and the run state in the test's hands.
struct LoaderRig {
  explicit LoaderRig(std::unique_ptr<ImageInstance> instance = nullptr)
      : image(instance ? std::move(instance) : host.imaging.Create()),
        loader(*image, host.pump, host.messages, settings, run, host.desktop.screen) {}
  // A registered picture file; its path.
  std::string Add(const std::string& name, int32_t w, int32_t h) {
    host.imaging.Add(host.dir.path() + name, w, h);
    return host.dir.path() + name;
  }
  VirtualHost host;
  Settings settings;
  RunState run;
  std::unique_ptr<ImageInstance> image;
  ImageLoader loader;
};

TEST(LoadingTest, FitsThePictureToItsEffect) {
  struct Case {
    int w, h, effect, enlarge, outW, outH;
  } cases[] = {
      {800, 600, 1, 0, 640, 480},   {1000, 400, 1, 0, 640, 256}, {320, 200, 1, 1, 640, 400},
      {320, 200, 1, 0, 320, 200},   {400, 300, 15, 0, 160, 120}, {400, 300, 16, 1, 160, 120},
      {400, 300, 9, 0, 320, 240},   {100, 100, 15, 1, 100, 100}, {100, 100, 9, 1, 100, 100},
      {640, 480, 5, 1, 640, 480},   {2000, 1500, 13, 0, 2000, 1500}, {2000, 1500, 14, 1, 2000, 1500},
      {2000, 1500, 21, 0, 2000, 1500}, {2000, 1500, 22, 0, 2000, 1500}, {2000, 1500, 23, 0, 2000, 1500},
      {100, 400, 1, 1, 120, 480},   {641, 10, 1, 0, 640, 10},
  };
  for (const auto& c : cases) {
    LoaderRig r;
    const std::string path = r.Add("P.JPG", c.w, c.h);
    r.settings.EnlargeImage = int16_t(c.enlarge);
    r.loader.LoadImageForEffect(path, int16_t(c.effect));
    EXPECT_EQ(r.image->PixelSize(), (Size{c.outW, c.outH}))
        << c.w << "x" << c.h << " effect " << c.effect;
    EXPECT_FALSE(r.run.ExitRequested);
    EXPECT_TRUE(r.image->AutoRepaint());
  }
}

TEST(LoadingTest, ConvertsToTheDisplayDepthOnlyAboveEightBits) {
  for (int display : {8, 16, 24, 32}) {
    LoaderRig r;
    const std::string path = r.Add("P.GIF", 64, 48);
    r.host.imaging.files[path].bpp = 8;
    r.run.DisplayBitsPerPixel = int16_t(display);
    r.loader.LoadImageForEffect(path, 1);
    EXPECT_EQ(r.image->BitsPerPixel(), display > 8 ? display : 8);
  }
}

// X screens of 30 bits per pixel exist; the imaging converts to 8, 16, 24 or 32 only.
TEST(LoadingTest, DeepDisplaysTakeTwentyFourBitPictures) {
  struct Case {
    int display, picture;
  } cases[] = {{16, 16}, {24, 24}, {30, 24}, {32, 32}, {48, 24}};
  for (const auto& c : cases) {
    SaverHarness h;
    h.host.desktop.screen.bitsPerPixel = c.display;
    const Surface a = h.AddPicture("A.BMP", 100, 80).pixels;
    const Surface b = h.AddPicture("B.BMP", 100, 80, 2).pixels;
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    h.Start("/s");
    std::vector<Surface> frames;
    for (int i = 0; i < 2; ++i)
      h.host.pump.At(h.NowMs() + 1000 + 2000 * i, [&] { frames.push_back(h.host.window.Frame()); });
    h.host.pump.At(h.NowMs() + 4500, [&] { h.host.window.Click(InputTarget::Form1); });
    h.RunUntilFinished();
    EXPECT_TRUE(h.host.messages.shown.empty()) << c.display;
    ASSERT_EQ(frames.size(), 2u) << c.display;
    EXPECT_TRUE(RegionIs(frames[0], {270, 200, 100, 80}, a, 0, 0)) << c.display;
    EXPECT_TRUE(RegionIs(frames[1], {270, 200, 100, 80}, b, 0, 0)) << c.display;
    EXPECT_EQ(h.saver->image().BitsPerPixel(), c.picture) << c.display;
  }
}

TEST(LoadingTest, FailuresShowTheMessageOnceAndEndTheRun) {
  struct Case {
    const char* what;
    bool failLoad, failResize, registered;
  } cases[] = {{"undecodable", true, false, true},
               {"missing", false, false, false},
               {"resize fails", false, true, true}};
  for (const auto& c : cases) {
    LoaderRig r;
    const std::string path = r.host.dir.path() + "P.JPG";
    if (c.registered) {
      r.Add("P.JPG", 2000, 2000);
      auto& f = r.host.imaging.files[path];
      f.failLoad = c.failLoad;
      f.failResize = c.failResize;
    }
    r.loader.LoadImageForEffect(path, 1);
    r.loader.LoadImageForEffect(path, 1);
    EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{"Can not display " + path})) << c.what;
    EXPECT_TRUE(r.run.ExitRequested) << c.what;
  }
}

TEST(LoadingTest, KeyDuringASlowFailingLoadSuppressesTheMessage) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  auto& slow = h.AddPicture("B.JPG", 64, 48, 2);
  slow.loadMicros = 900'000;
  slow.failLoad = true;
  h.Configure(EffectKeys({1}) + "DelayOption=2\n");
  h.Start("/s");
  // B's load starts when the first display time is over, 2 s after the first picture.
  h.host.pump.At(h.NowMs() + 2300, [&] { h.host.window.Key(InputTarget::Form1); });
  h.RunUntilFinished(60000);
  EXPECT_TRUE(h.host.messages.shown.empty());
  EXPECT_FALSE(h.saver->image().AutoRepaint());
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
}

TEST(LoadingTest, InputIsHandledWhileALargeFileDecodes) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.AddPicture("B.JPG", 64, 48, 2).loadMicros = 5'000'000;
  h.Configure(EffectKeys({1}) + "DelayOption=2\n");
  h.Start("/s");
  const int64_t keyAt = h.NowMs() + 2500;
  int64_t handledAt = 0;
  h.host.pump.At(keyAt, [&] {
    handledAt = h.NowMs();
    h.host.window.Key(InputTarget::Form1);
  });
  h.RunUntilFinished(60000);
  ASSERT_TRUE(h.saver->run().ExitRequested);
  EXPECT_LE(handledAt - keyAt, 50);  // handled at the next change notification
}

TEST(LoadingTest, DecodeHintIsTheEffectsBox) {
  // The hint lets the decoder shrink big photos early; it must name the right box.
  struct Case {
    int effect;
    Size hint;
  } cases[] = {{1, {640, 480}}, {16, {160, 120}}, {9, {320, 240}},
               // The frame-strip effects: their largest frame, a pixel to spare.
               {13, {161, 121}}, {14, {161, 121}}, {21, {641, 481}}, {22, {385, 289}},
               {23, {385, 289}}};
  for (const auto& c : cases) {
    auto spy = std::make_unique<ForwardingImage>();
    ForwardingImage& watched = *spy;
    LoaderRig r(std::move(spy));
    const std::unique_ptr<ImageInstance> real = r.host.imaging.Create();
    watched.inner = real.get();
    const std::string path = r.Add("P.JPG", 3000, 2000);
    r.loader.LoadImageForEffect(path, int16_t(c.effect));
    EXPECT_EQ(watched.hint, c.hint) << c.effect;
  }
}

}  // namespace
}  // namespace bf::test

// Loading a picture and fitting it to what its effect needs, on the virtual host.
#include <gtest/gtest.h>

#include "support/saver_harness.h"

namespace bf::test {
namespace {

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
    SaverHarness h;
    h.AddPicture("P.JPG", c.w, c.h);
    h.Configure("EnlargeImage=" + std::to_string(c.enlarge) + "\n");
    h.Start("/c");
    h.saver->LoadImageForEffect(h.ImgDir() + "P.JPG", int16_t(c.effect));
    EXPECT_EQ(h.saver->LImage->PixelSize(), (Size{c.outW, c.outH}))
        << c.w << "x" << c.h << " effect " << c.effect;
    EXPECT_FALSE(h.saver->run.ExitRequested);
    EXPECT_TRUE(h.saver->LImage->AutoRepaint());
  }
}

TEST(LoadingTest, ConvertsToTheDisplayDepthOnlyAboveEightBits) {
  for (int display : {8, 16, 24, 32}) {
    SaverHarness h;
    h.AddPicture("P.GIF", 64, 48).bpp = 8;
    h.Configure("");
    h.Start("/c");
    h.saver->run.DisplayBitsPerPixel = int16_t(display);
    h.saver->LoadImageForEffect(h.ImgDir() + "P.GIF", 1);
    EXPECT_EQ(h.saver->LImage->BitsPerPixel(), display > 8 ? display : 8);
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
    SaverHarness h;
    if (c.registered) {
      auto& f = h.AddPicture("P.JPG", 2000, 2000);
      f.failLoad = c.failLoad;
      f.failResize = c.failResize;
    }
    h.Configure("");
    h.Start("/c");
    const std::string path = h.ImgDir() + "P.JPG";
    h.saver->LoadImageForEffect(path, 1);
    h.saver->LoadImageForEffect(path, 1);
    EXPECT_EQ(h.host.messages.Texts(), (std::vector<std::string>{"Can not display " + path})) << c.what;
    EXPECT_TRUE(h.saver->run.ExitRequested) << c.what;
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
  EXPECT_FALSE(h.saver->LImage->AutoRepaint());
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
  ASSERT_TRUE(h.saver->run.ExitRequested);
  EXPECT_LE(handledAt - keyAt, 50);  // handled at the next change notification
}

TEST(LoadingTest, DecodeHintIsTheEffectsBox) {
  // The hint lets the decoder shrink big photos early; it must name the right box.
  struct Case {
    int effect;
    Size hint;
  } cases[] = {{1, {640, 480}}, {16, {160, 120}}, {9, {320, 240}}, {13, {0, 0}}, {22, {0, 0}}};
  for (const auto& c : cases) {
    struct Spy : ImageInstance {
      std::unique_ptr<ImageInstance> inner;
      Size* seen;
      void SetDecodeHint(Size b) override { *seen = b; inner->SetDecodeHint(b); }
      bool Load(const std::string& p, std::string* e) override { return inner->Load(p, e); }
      bool HasImage() const override { return inner->HasImage(); }
      Size PixelSize() const override { return inner->PixelSize(); }
      Size DisplaySize() const override { return inner->DisplaySize(); }
      void SetDisplaySize(Size s) override { inner->SetDisplaySize(s); }
      int32_t BitsPerPixel() const override { return inner->BitsPerPixel(); }
      bool SetBitsPerPixel(int32_t b) override { return inner->SetBitsPerPixel(b); }
      bool Resize(int32_t w, int32_t h, std::string* e) override { return inner->Resize(w, h, e); }
      bool AutoRepaint() const override { return inner->AutoRepaint(); }
      void SetAutoRepaint(bool on) override { inner->SetAutoRepaint(on); }
      bool SaveBmp(const std::string& p, int32_t b) override { return inner->SaveBmp(p, b); }
      void HandOver(Surface& s) const override { inner->HandOver(s); }
      void CopyFrom(const ImageInstance& o) override { inner->CopyFrom(o); }
    };
    SaverHarness h;
    h.AddPicture("P.JPG", 3000, 2000);
    h.Configure("");
    h.Start("/c");
    Size seen{-1, -1};
    auto spy = std::make_unique<Spy>();
    spy->inner = std::move(h.saver->LImage);
    spy->seen = &seen;
    h.saver->LImage = std::move(spy);
    h.saver->LoadImageForEffect(h.ImgDir() + "P.JPG", int16_t(c.effect));
    EXPECT_EQ(seen, c.hint) << c.effect;
  }
}

}  // namespace
}  // namespace bf::test

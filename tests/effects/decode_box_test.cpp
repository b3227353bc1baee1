// The frame-strip effects scale every frame from the image as loaded, so the loader
// decodes it for their largest frame only. A decoder may shrink the photo down to the
// fitted size of the box it is told, and no further: every frame the effect then
// builds must fit within that size, or it would be enlarged from a smaller decode
// and look softer than before.
#include <gtest/gtest.h>

#include <string>

#include "platform/geometry.h"
#include "startup/image_loader.h"
#include "support/effect_harness.h"
#include "support/forwarding_image.h"

namespace bf::test {
namespace {

TEST(DecodeBoxTest, EveryFrameFitsTheBoxThePhotoIsDecodedFor) {
  // Photos larger than every frame in either direction, a panorama, an odd size, and
  // one smaller than the frames (decoded whole).
  const Size screens[] = {{640, 480}, {1366, 768}, {1920, 1080}, {1080, 1920}};
  const Size photos[] = {{2400, 1600}, {1600, 2400}, {6000, 800}, {2001, 1499}, {300, 200}};
  for (const Size screen : screens)
    for (const EffectRow& row : EffectRows()) {
      if (!UsesFrameStrip(row.number)) continue;
      for (const Size photo : photos) {
        TimedEffectHarness h(screen.w, screen.h);
        const std::string path = h.host.dir.path() + "photo.bmp";
        h.host.imaging.Add(path, photo.w, photo.h);
        ForwardingImage spy;
        spy.inner = h.limage.get();
        RunState run;
        ImageLoader loader(spy, h.host.pump, h.host.messages, h.settings, run, h.scene.screen);
        loader.LoadImageForEffect(path, row.number);
        ASSERT_FALSE(run.ExitRequested);
        const std::string what = std::to_string(photo.w) + "x" + std::to_string(photo.h) +
                                 " on " + std::to_string(screen.w) + "x" +
                                 std::to_string(screen.h) + ", effect " +
                                 std::to_string(row.number);
        ASSERT_GT(spy.hint.w, 0) << what;
        // The smallest decode the hint allows.
        const auto [fw, fh] = FitInBox(spy.hint, photo);
        h.fx->PrepareImageForEffect(row.number);
        ASSERT_FALSE(h.exitRequested) << what;
        int32_t largestW = 0, largestH = 0;
        for (size_t k = 0; k < h.strip().FrameWidth.size(); ++k) {
          largestW = std::max<int32_t>(largestW, h.strip().FrameWidth[k]);
          largestH = std::max<int32_t>(largestH, h.strip().FrameHeight[k]);
        }
        // A decode at the fitted size holds every frame (or, when that is larger than
        // the photo, the photo is decoded whole, as without a hint).
        EXPECT_TRUE(largestW <= fw || fw >= photo.w) << what << ": " << largestW << " > " << fw;
        EXPECT_TRUE(largestH <= fh || fh >= photo.h) << what << ": " << largestH << " > " << fh;
        // And the box is that of the largest frame, not more: a few pixels to spare.
        EXPECT_LE(fw, largestW + 3) << what;
        EXPECT_LE(fh, largestH + 3) << what;
      }
    }
}

// The file's bytes a reduced decode keeps for a full one go as soon as the picture is
// loaded for a frame effect: the size the loader lets them go for is the picture fitted
// into the decode box, which holds every frame, and the display size is the photo's.
TEST(DecodeBoxTest, AFrameEffectsLoadLetsTheFileBytesGoForEveryFrame) {
  for (int16_t effect : {13, 14, 21, 22, 23}) {
    const Size screen{1920, 1080}, photo{6000, 4000};
    TimedEffectHarness h(screen.w, screen.h);
    const std::string path = h.host.dir.path() + "photo.bmp";
    h.host.imaging.Add(path, photo.w, photo.h);
    ForwardingImage spy;
    spy.inner = h.limage.get();
    RunState run;
    ImageLoader loader(spy, h.host.pump, h.host.messages, h.settings, run, h.scene.screen);
    const size_t before = h.host.imaging.bytesDropped.size();
    loader.LoadImageForEffect(path, effect);
    ASSERT_FALSE(run.ExitRequested);
    ASSERT_EQ(h.host.imaging.bytesDropped.size(), before + 1) << effect;
    const Size dropped = h.host.imaging.bytesDropped.back();
    EXPECT_EQ(dropped, FitInBox(spy.hint, photo)) << effect;
    EXPECT_EQ(h.limage->DisplaySize(), (Size{photo.w * 15, photo.h * 15})) << effect;
    h.fx->PrepareImageForEffect(effect);
    for (size_t k = 0; k < h.strip().FrameWidth.size(); ++k) {
      EXPECT_LE(h.strip().FrameWidth[k], dropped.w) << effect << " frame " << k;
      EXPECT_LE(h.strip().FrameHeight[k], dropped.h) << effect << " frame " << k;
    }
  }
  // A picture the loader scales keeps its bytes until its Resize, which lets them go.
  TimedEffectHarness h(1920, 1080);
  const std::string path = h.host.dir.path() + "photo.bmp";
  h.host.imaging.Add(path, 6000, 4000);
  RunState run;
  ImageLoader loader(*h.limage, h.host.pump, h.host.messages, h.settings, run, h.scene.screen);
  loader.LoadImageForEffect(path, 3);
  EXPECT_TRUE(h.host.imaging.bytesDropped.empty());
}

}  // namespace
}  // namespace bf::test

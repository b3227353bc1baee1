// Pictures of extreme shapes, a pixel or two across and thousands long: no fitting rule
// gives a side of 0, so no effect's box refuses such a picture ("Can not display"),
// and every effect shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/geometry.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

const Size kShapes[] = {{1, 2},       {2, 2000},  {2000, 2},   {1, 30000},
                        {30000, 1},   {1, 1},     {3, 100000}, {100000, 3}};

TEST(ExtremeShapes, NoFitGivesASideOfNothing) {
  // Screens, the effects' quarter and half boxes of two of them, a preview-sized host
  // window, and boxes of nothing.
  const Size boxes[] = {{1920, 1080}, {480, 270}, {960, 540}, {640, 480}, {160, 120},
                        {320, 240},   {4, 3},     {1, 1},     {0, 0},     {-5, 7}};
  for (const Size box : boxes) {
    for (const Size shape : kShapes) {
      SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + " into " +
                   std::to_string(box.w) + "x" + std::to_string(box.h));
      const Size room{std::max(box.w, 1), std::max(box.h, 1)};
      const Size fit = FitInBox(box, shape);
      EXPECT_GE(fit.w, 1);
      EXPECT_GE(fit.h, 1);
      if (shape.w <= room.w && shape.h <= room.h) {
        EXPECT_EQ(fit, shape) << "a picture that fits keeps its size";
      } else {
        EXPECT_LE(fit.w, room.w);
        EXPECT_LE(fit.h, room.h);
        EXPECT_TRUE(fit.w == room.w || fit.h == room.h)
            << "the long side fills the box: " << fit.w << "x" << fit.h;
      }
      const Size fill = FillScreen(box, shape);
      EXPECT_GE(fill.w, 1);
      EXPECT_GE(fill.h, 1);
      EXPECT_TRUE(fill.w == room.w || fill.h == room.h)
          << "one side fills the screen: " << fill.w << "x" << fill.h;
    }
  }
}

// Every effect, with its box (the screen, the quarter of 15 and 16, the half of 9, the
// frames of the effects that scale for themselves), for both settings of EnlargeImage:
// two such pictures run through without a message and each shows.
TEST(ExtremeShapes, EveryEffectShowsAPictureAPixelOrTwoAcross) {
  const Size shapes[] = {{2, 2000}, {2000, 2}, {1, 3000}, {3000, 1}};
  for (int effect = 1; effect <= 25; ++effect) {
    for (const Size shape : shapes) {
      for (const int enlarge : {0, 1}) {
        const std::string what = "effect " + std::to_string(effect) + ", " + std::to_string(shape.w) + "x" +
                                 std::to_string(shape.h) + ", EnlargeImage " + std::to_string(enlarge);
        SaverHarness h;
        h.AddPicture("A.BMP", shape.w, shape.h, 1);
        h.AddPicture("B.BMP", shape.w, shape.h, 2);
        h.Configure(EffectKeys({effect}) + "DelayOption=2\nEnlargeImage=" + std::to_string(enlarge) + "\n");
        h.Start("/s");
        int shown = 0;
        for (int64_t t = 500; t < 12'000; t += 500)
          h.host.pump.At(h.NowMs() + t, [&] {
            const Surface frame = h.host.window.Frame();
            shown += std::any_of(frame.pixels().begin(), frame.pixels().end(),
                                 [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
          });
        h.host.pump.At(h.NowMs() + 12'000, [&] { h.saver->Terminate(); });
        h.RunUntilFinished();
        EXPECT_TRUE(h.host.messages.shown.empty()) << what << ": " << h.host.messages.shown.front().text;
        for (const Size r : h.host.imaging.resizes) EXPECT_TRUE(r.w >= 1 && r.h >= 1) << what;
        EXPECT_GT(shown, 0) << what << ": the picture never showed";
      }
    }
  }
}

}  // namespace
}  // namespace bf::test

// Raindrops: discs grow one after the other, each to its full size in ten steps,
// at the points of a grid of half a drop's diameter, in an order dealt from the
// generator's deck.
//
// The deck holds 100 cards, enough for the grid of any picture up to a 4:3 screen.
// Taller pictures lay more points; they are dealt in rounds of at most 100 points
// that follow each other in the grid's order, so the rain fills a band from the
// bottom and then the next one, and every point still gets exactly one drop. (Rounds
// spread over the whole picture would cover it after the first round and leave the
// rest of the effect showing no change.)
//
// Full-sized drops at half a diameter apart cover the picture on any screen of 8
// pixels or more; the grid is still checked against the picture, and where it falls
// short (a screen too narrow for drops of any size, a grid too large to lay) the
// picture is completed by one copy at the end.
#include <algorithm>
#include <cmath>

#include "effects/step_effects.h"

namespace bf {

namespace {

constexpr int32_t kDeckSize = 100;
constexpr int32_t kGrowSteps = 10;
// Divides radius x step: the tenth step reaches the full radius.
constexpr double Q = 10.0;
// The largest radius whose product with the step count stays within 16 bits.
constexpr int16_t kMaxDropRadius = 32767 / kGrowSteps;

int16_t Round16(double v) { return int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); }

int16_t StepRadius(int16_t radius, int32_t k) { return Round16(int16_t(radius * k) / Q); }

}  // namespace

void Raindrops(Effects& fx, int16_t d, int16_t mode) {
  Scene& scene = fx.c.scene;
  const Surface& src = mode == 1 ? scene.nextPicture : scene.blankPicture;
  const int16_t w = Round16(fx.ToUnits(scene.nextPicture.width()));
  const int16_t h = Round16(fx.ToUnits(scene.nextPicture.height()));
  // The shown picture already draws one unit per pixel, at the next picture's size.
  fx.ShowPicture();
  // A screen narrower than 3 pixels would give drops of no size at all.
  const int16_t diameter = std::max<int16_t>(1, Round16(fx.ToUnits(scene.screen.widthPx) / 5.0));

  RandomGenerator& rng = fx.c.rng;
  rng.CellGrid(diameter, w, h);
  // Own copies, so nothing run during a yield can change the tables under us.
  const std::vector<int16_t> X = rng.CellX, Y = rng.CellY;
  const int32_t cells = int32_t(std::min(X.size(), Y.size()));

  const int16_t radius = std::min(Round16(diameter / 2.0), kMaxDropRadius);
  const bool covered = cells > 0 && DiscsCover(StepRadius(radius, kGrowSteps), X, Y, w, h);

  const int32_t rounds = (cells + kDeckSize - 1) / kDeckSize;
  for (int32_t b = 0; b < rounds; ++b) {
    const int32_t first = cells * b / rounds, dealt = cells * (b + 1) / rounds - first;
    rng.DealCard("RESET", int16_t(dealt));
    for (int32_t m = 0; m < dealt; ++m) {
      const int32_t p = first + rng.DealCard("GET", 0);
      if (p < 0 || p >= cells) continue;
      for (int32_t k = 1; k <= kGrowSteps; ++k) {
        FillDisc(fx, StepRadius(radius, k), X[size_t(p)], Y[size_t(p)], src);
        fx.EffectDelay(d);
        fx.Yield();
        if (fx.Exit()) return;
      }
    }
  }
  // A grid too large to lay, or drops that cannot cover it: the rest at once.
  if (!covered) {
    fx.Copy(src, 0, 0, w, h);
    fx.EffectDelay(d);
    fx.Yield();
  }
}

}  // namespace bf

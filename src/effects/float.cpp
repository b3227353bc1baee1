// Float, Multiple Float and Float Fill: copies of the whole new picture drift over
// the black window on their timer, bounce off its edges and off each other. Positions
// and speeds are twips of Form1; a tick moves every copy one step, draws it, and
// (without trails) erases the L-shaped strip it has just uncovered, so one copy
// costs one picture copy and two boxes per tick. The tick neither yields nor looks
// at the exit flag: the erase half and the shutdown disable its timer.
#include <algorithm>
#include <limits>

#include "effects/continuous_effects.h"

namespace bf {

FloatEffect::FloatEffect(Effects& fx) : fx_(fx) {}

int32_t FloatEffect::DrawRange(int32_t hi) {
  // The program's 16-bit draw for every range it can hold; ranges of a 4K window
  // take the same remainder in 32 bits instead of wrapping to a negative bound.
  if (hi <= std::numeric_limits<int16_t>::max())
    return fx_.c.rng.RandomInt(0,
                               int16_t(std::max<int32_t>(hi, std::numeric_limits<int16_t>::min())));
  return fx_.c.rng.NextRandom() % (hi + 1);
}

void FloatEffect::SetSteps(int k) {
  const int16_t df = fx_.DelayFactor();
  FloatStepX[size_t(k)] = int16_t(20 + (10 - df) * 6);
  FloatStepY[size_t(k)] = int16_t(15 + (10 - df) * 4);
}

void FloatEffect::DrawPosition(int k) {
  const Scene& s = fx_.c.scene;
  const int32_t W = s.ToTwX(s.nextPicture.width()), H = s.ToTwY(s.nextPicture.height());
  FloatY[size_t(k)] = DrawRange(s.HeightTw() - H);
  FloatX[size_t(k)] = DrawRange(s.WidthTw() - W);
}

void FloatEffect::DrawSigns(int k) {
  RandomGenerator& rng = fx_.c.rng;
  const size_t i = size_t(k);
  FloatVX[i] = rng.RandomInt(1, 100) < 50 ? int16_t(-FloatStepX[i]) : FloatStepX[i];
  FloatVY[i] = rng.RandomInt(1, 100) < 50 ? int16_t(-FloatStepY[i]) : FloatStepY[i];
}

int16_t FloatEffect::ImagesCollide(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const Scene& s = fx_.c.scene;
  const int32_t W = s.ToTwX(s.nextPicture.width()), H = s.ToTwY(s.nextPicture.height());
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; };
  if (in(x1, x2, x2 + W) && in(y1, y2, y2 + H)) return 3;
  if (in(x2, x1, x1 + W) && in(y2, y1, y1 + H)) return 1;
  if (in(x1, x2, x2 + W) && in(y1 + H, y2, y2 + H)) return 2;
  if (in(x2, x1, x1 + W) && in(y2 + H, y1, y1 + H)) return 4;
  return 0;
}

void FloatEffect::StartFloat() {
  EffectContext& c = fx_.c;
  if (fx_.FloaterCount == 1) {
    DrawPosition(0);
    SetSteps(0);
    DrawSigns(0);
  } else {
    fx_.FloaterCount = c.rng.RandomInt(2, 3);
    const int n = fx_.FloaterCount;
    for (int k = 0; k < n; ++k) {
      SetSteps(k);
      DrawPosition(k);
      // Copies not placed yet in this run keep their last positions and are
      // avoided too. After 20 tries the copy stays where it is, overlap or not.
      bool searching = true;
      for (int tries = 0; searching && tries < 20; ++tries) {
        int16_t hit = 0;
        for (int j = 0; j < n && hit == 0; ++j)
          if (j != k)
            hit = ImagesCollide(FloatX[size_t(k)], FloatY[size_t(k)], FloatX[size_t(j)],
                                FloatY[size_t(j)]);
        if (hit == 0)
          searching = false;
        else
          DrawPosition(k);
      }
      DrawSigns(k);
    }
  }
  c.scene.shownPicture.visible = false;
  c.floatTick.SetEnabled(true);
}

void FloatEffect::FloatTick() {
  Scene& s = fx_.c.scene;
  const Surface& pic = s.nextPicture;
  const int32_t w = pic.width(), h = pic.height();
  const int32_t W = s.ToTwX(w), H = s.ToTwY(h);
  const int32_t SW = s.WidthTw(), SH = s.HeightTw();
  const int n = std::clamp<int>(fx_.FloaterCount, 0, 6);

  for (int k = 0; k < n; ++k) {
    const size_t i = size_t(k);
    const int32_t ox = FloatX[i], oy = FloatY[i];
    if (!(FloatX[i] == 0 && FloatY[i] == 0)) {
      FloatX[i] += FloatVX[i];
      FloatY[i] += FloatVY[i];
    }
    const int32_t x = FloatX[i], y = FloatY[i];
    const int32_t dx = FloatStepX[i], dy = FloatStepY[i];
    // The new velocity is used from the next tick on.
    if (x - dx <= 0) FloatVX[i] = int16_t(dx);
    if (x + W + dx > SW) FloatVX[i] = int16_t(-dx);
    if (y - dy <= 0) FloatVY[i] = int16_t(dy);
    if (y + H + dy > SH) FloatVY[i] = int16_t(-dy);

    s.form1.Blit(s.ToPxX(x), s.ToPxY(y), pic, 0, 0, w, h);

    // A copy that did not move left nothing behind; the strips below would cut
    // into the copy just drawn.
    if (fx_.LeaveTrails || (x == ox && y == oy)) continue;
    if (x > ox && y > oy) {
      EraseBoxTw(s, ox, oy, dx, H);
      EraseBoxTw(s, ox, oy, W, y - oy);
    } else if (x > ox && y < oy) {
      EraseBoxTw(s, ox, oy, dx, H);
      EraseBoxTw(s, x, y + H, W - dx, dy);
    } else if (x < ox && y < oy) {
      EraseBoxTw(s, x + W, oy, dx, H);
      EraseBoxTw(s, ox, y + H, W - dx, dy);
    } else {
      EraseBoxTw(s, ox, oy, W, dy);
      EraseBoxTw(s, x + W, y, dx, H - dy);
    }
  }

  // Copies whose next positions overlap both turn back.
  for (int a = 0; a < n; ++a) {
    const size_t ia = size_t(a);
    const int32_t na = FloatX[ia] + FloatVX[ia], ma = FloatY[ia] + FloatVY[ia];
    for (int b = a + 1; b < n; ++b) {
      const size_t ib = size_t(b);
      const int32_t nb = FloatX[ib] + FloatVX[ib], mb = FloatY[ib] + FloatVY[ib];
      if (ImagesCollide(na, ma, nb, mb) != 0) {
        FloatVX[ia] = int16_t(-FloatVX[ia]);
        FloatVY[ia] = int16_t(-FloatVY[ia]);
        FloatVX[ib] = int16_t(-FloatVX[ib]);
        FloatVY[ib] = int16_t(-FloatVY[ib]);
        break;
      }
    }
  }
}

void FloatEffect::StopFloat() {
  fx_.c.scene.shownPicture.visible = false;
  fx_.c.floatTick.SetEnabled(false);
  fx_.ClearWindow();
}

}  // namespace bf

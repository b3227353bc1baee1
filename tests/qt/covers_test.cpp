// The parts of the X screen the covers must take: whatever the monitors leave, as
// rectangles that cover exactly that, never overlap and never reach onto a monitor.
#include "qt/lock/qt_covers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bf::qt {
namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y());
}

TEST(CoversTest, UncoveredIsExactlyWhatTheCutsLeave) {
  struct Case {
    const char* what;
    QRect area;
    std::vector<QRect> cut;
    int parts;  // -1: any number
  } cases[] = {
      {"nothing cut", {0, 0, 40, 30}, {}, 1},
      {"an empty area", {}, {{0, 0, 10, 10}}, 0},
      {"all of it cut", {0, 0, 40, 30}, {{0, 0, 40, 30}}, 0},
      {"a cut bigger than the area", {0, 0, 40, 30}, {{-5, -5, 60, 60}}, 0},
      {"two heads, the saver on the left", {0, 0, 1600, 600}, {{0, 0, 800, 600}}, 1},
      {"two heads, the saver on the right", {0, 0, 1600, 600}, {{800, 0, 800, 600}}, 1},
      {"a smaller monitor beside a bigger one", {0, 0, 1920, 1080},
       {{0, 0, 1280, 1080}, {1280, 0, 640, 480}}, 1},
      {"a hole in the middle", {0, 0, 40, 30}, {{10, 10, 5, 5}}, 4},
      {"a cut outside", {0, 0, 40, 30}, {{100, 100, 5, 5}}, 1},
      {"overlapping cuts", {0, 0, 40, 30}, {{0, 0, 25, 20}, {15, 10, 25, 20}}, -1},
      {"three heads, the middle one shown", {0, 0, 60, 20}, {{20, 0, 20, 20}}, 2},
      {"monitors of different heights", {0, 0, 50, 40}, {{0, 0, 30, 40}, {30, 0, 20, 25}}, 1},
      {"a monitor off the screen", {0, 0, 40, 30}, {{0, 0, 40, 30}, {40, 0, 40, 30}}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<QRect> parts = Uncovered(c.area, c.cut);
    std::string got;
    for (const QRect& p : parts) got += Text(p) + " ";
    if (c.parts >= 0) {
      EXPECT_EQ(int(parts.size()), c.parts) << c.what << ": " << got;
    }
    // Pixel by pixel over the area and around it: each uncovered pixel of the area is
    // in exactly one part; no part holds a pixel of a cut or outside the area.
    const QRect around = c.area.isEmpty() ? QRect(0, 0, 12, 12) : c.area.adjusted(-3, -3, 3, 3);
    int wrong = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
      for (int x = around.left(); x <= around.right(); ++x) {
        const QPoint px(x, y);
        bool inCut = false;
        for (const QRect& r : c.cut) inCut = inCut || r.contains(px);
        const int want = c.area.contains(px) && !inCut ? 1 : 0;
        int n = 0;
        for (const QRect& p : parts) n += p.contains(px) ? 1 : 0;
        if (n != want && wrong++ < 3) {
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " in " << n << " parts, want "
                        << want << " (" << got << ")";
        }
      }
    }
    for (const QRect& p : parts) EXPECT_FALSE(p.isEmpty()) << c.what << ": " << got;
  }
}

}  // namespace
}  // namespace bf::qt

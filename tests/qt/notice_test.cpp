// The text a run in a host's window draws when its show stopped: inside the window,
// centred, at a size that can be read, whatever the window's size (a full screen, a
// settings preview of a few hundred pixels, a long path that is wider than a line).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>

#include "qt/saver/saver_widget.h"

namespace bf::qt {
namespace {

// The smallest rectangle holding every pixel brighter than mid-grey.
QRect LitBox(const QImage& img) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) > 128) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

TEST(NoticeTest, CentredInsideTheWindowAndReadableAtEverySize) {
  const std::string longPath =
      "Can not display /home/someone/Pictures/holidays/2023/summer/IMG_20230812_174501.JPG";
  struct Case {
    int w, h;
    std::string text;
    int minLineHeight;  // the lit box of one line of capitals, at least
  } cases[] = {
      {1280, 720, "No Files To Display", 30},
      {3840, 2160, "No Files To Display", 90},
      {256, 144, "No Files To Display", 7},
      {160, 90, "No Files To Display", 6},
      {1280, 720, longPath, 14},
      {256, 144, longPath, 6},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " '" + c.text + "'";
    Scene scene;
    ScreenInfo s;
    s.widthPx = c.w;
    s.heightPx = c.h;
    scene.Init(s);
    SaverWidget widget;
    widget.Attach(scene, {});
    widget.resize(c.w, c.h);
    const QImage before = widget.QWidget::grab().toImage();
    EXPECT_TRUE(LitBox(before).isNull()) << what << ": lit before the text";
    widget.SetNotice(QString::fromStdString(c.text));
    const QImage img = widget.QWidget::grab().toImage();
    const QRect lit = LitBox(img);
    ASSERT_FALSE(lit.isNull()) << what << ": nothing drawn";
    // Inside, with a margin: nothing cut off at an edge.
    EXPECT_GT(lit.left(), 0) << what;
    EXPECT_GT(lit.top(), 0) << what;
    EXPECT_LT(lit.right(), c.w - 1) << what;
    EXPECT_LT(lit.bottom(), c.h - 1) << what;
    // Centred, to within a tenth of the window.
    EXPECT_LE(std::abs(lit.center().x() - c.w / 2), c.w / 10) << what;
    EXPECT_LE(std::abs(lit.center().y() - c.h / 2), c.h / 10) << what;
    EXPECT_GE(lit.height(), c.minLineHeight) << what;
    // Not a sliver either: the text takes a fair part of the window's width.
    EXPECT_GE(lit.width(), c.w / 4) << what;
  }
}

}  // namespace
}  // namespace bf::qt

// Every dialog as a user sees it once Qt has realised it (captions grown to fit):
// every control inside its window and its frame, nothing drawn over anything else
// (the text of a label or a check box, a button, a list, a frame's border and
// caption), at 96 DPI and again at 192. Captions showing whole is the caption
// fitting's test (forms_test.cpp). What a control draws, rather than the box its row
// gives it: rows stacked closer than their boxes are tall (option buttons 19 px
// apart in 23 px boxes) are fine as long as their texts stay apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <set>
#include <string>
#include <vector>

#include "dialogs/about_box.h"
#include "dialogs/conf_sound.h"
#include "dialogs/options.h"
#include "lock/password_check.h"
#include "dialogs/sel_dir.h"
#include "dialogs/set_password.h"
#include "dialogs/set_wp.h"
#include "qt/forms/qt_form_widgets.h"
#include "qt/forms/qt_forms.h"
#include "support/qt_dpi_child.h"

namespace bf::qt {
namespace {

// What each control paints, pixel by pixel in the window: a control is rendered
// alone (no children, no background it does not fill itself) and every pixel it
// covers with more than half its opacity is its ink. Two controls whose ink meets
// cover each other.
class InkMap {
 public:
  explicit InkMap(QSize window) : size_(window), owner_(size_t(window.width()) * window.height(), -1) {}
  // Adds control `index`'s ink; returns the other controls it meets, and in inked
  // how many pixels it covers.
  std::set<int> Add(int index, QWidget* w, QWidget* window, int64_t& inked) {
    QImage ink(w->size() * w->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    ink.setDevicePixelRatio(w->devicePixelRatio());
    ink.fill(Qt::transparent);
    w->render(&ink, QPoint(), QRegion(), QWidget::RenderFlags());
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    const double ratio = w->devicePixelRatio();
    std::set<int> met;
    for (int y = 0; y < ink.height(); ++y)
      for (int x = 0; x < ink.width(); ++x) {
        if (qAlpha(ink.pixel(x, y)) <= 128) continue;
        ++inked;
        const int wx = at.x() + int(x / ratio), wy = at.y() + int(y / ratio);
        if (wx < 0 || wy < 0 || wx >= size_.width() || wy >= size_.height()) continue;
        int& o = owner_[size_t(wy) * size_.width() + wx];
        if (o >= 0 && o != index) met.insert(o);
        o = index;
      }
    return met;
  }

 private:
  QSize size_;
  std::vector<int> owner_;
};

std::string Name(const FormLayout& f, const ControlLayout& c) { return f.name + "." + c.name; }

TEST(DialogViews, EveryControlStaysInItsPlaceAndNothingCoversAnother) {
  QtForms forms;
  for (const FormLayout* layout :
       {&OptionsLayout(), &SetPasswdLayout(), &ChkPassLayout(), &PassMsgLayout(), &SelDirLayout(),
        &ConfSoundLayout(), &SetWPLayout(), &AboutLayout()}) {
    auto form = forms.Create(*layout);
    auto* qf = dynamic_cast<QtForm*>(form.get());
    ASSERT_NE(qf, nullptr);
    form->Show();
    QCoreApplication::processEvents();
    QWidget* window = qf->dialog();
    const std::string at = " at " + std::to_string(int(qf->dpiX())) + " DPI";
    InkMap ink(window->size());
    const auto& controls = layout->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
      const ControlLayout& c = controls[i];
      QWidget* w = qf->widget(c.name);
      if (!w->isVisibleTo(window)) continue;
      EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
          << Name(*layout, c) << " leaves its " << (c.frame.empty() ? "window" : c.frame) << at;
      int64_t inked = 0;
      for (int other : ink.Add(int(i), w, window, inked)) {
        // The sides of a rectangle drawn as lines meet at its corners.
        if (c.kind == ControlKind::Line && controls[size_t(other)].kind == ControlKind::Line) continue;
        ADD_FAILURE() << Name(*layout, c) << " and " << Name(*layout, controls[size_t(other)])
                      << " paint over each other" << at;
      }
      // A caption shows.
      if (!c.caption.empty()) {
        EXPECT_GT(inked, 0) << Name(*layout, c) << " shows nothing" << at;
      }
    }
    form.reset();
  }
}

TEST(DialogViews, At192Dpi) {
  if (test::InDpiChild()) GTEST_SKIP() << "the child itself";
  test::ExpectPassesAtDpi("DialogViews.EveryControlStaysInItsPlaceAndNothingCoversAnother", 192);
}

}  // namespace
}  // namespace bf::qt

// The frame a form draws itself when no window manager frames it (the guard's
// password windows): its caption and border are in the window, the layout's area
// keeps its size and its controls their places, and the message box stands out from
// the check window below it. A managed form draws none of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include "lock/password_check.h"
#include "qt/forms/own_frame.h"
#include "qt/forms/qt_forms.h"
#include "qt/forms/qt_messages.h"

namespace bf::qt {
namespace {

struct Shown {
  std::unique_ptr<Form> form;
  QtForm* qf = nullptr;
  QImage shot;
};

Shown Open(QtForms& forms, const FormLayout& layout) {
  Shown s;
  s.form = forms.Create(layout);
  s.qf = dynamic_cast<QtForm*>(s.form.get());
  s.form->Show();
  QCoreApplication::processEvents();
  s.shot = s.qf->dialog()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return s;
}

QRgb Colour(QPalette::ColorRole role) {
  return QApplication::palette().color(QPalette::Active, role).rgb();
}

bool Dark(QRgb c) { return qGray(c) < 100; }

// Pixels of the rectangle of that colour, and of others.
int Count(const QImage& img, const QRect& r, QRgb colour, bool same = true) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (img.pixel(x, y) == colour) == same;
  return n;
}

TEST(OwnFrame, AnUnmanagedFormDrawsItsCaptionAndBorderAroundTheLayout) {
  QtForms managed, unmanaged;
  unmanaged.unmanaged = true;
  for (const FormLayout* layout : {&ChkPassLayout(), &PassMsgLayout()}) {
    SCOPED_TRACE(layout->name);
    Shown plain = Open(managed, *layout);
    Shown own = Open(unmanaged, *layout);
    QDialog* d = own.qf->dialog();
    const OwnFrame f = OwnFrameFor(d, own.qf->dpiY());
    const QMargins m = f.Margins();
    ASSERT_GE(f.border, 1);
    ASSERT_GT(f.caption, 10);
    // The window grows by the frame; the layout's area and its controls stay as they are.
    EXPECT_EQ(own.qf->client()->size(), plain.qf->dialog()->size());
    EXPECT_EQ(own.qf->client()->pos(), QPoint(m.left(), m.top()));
    EXPECT_EQ(d->size(), plain.qf->dialog()->size().grownBy(m));
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a fixed border does not resize";
    for (const ControlLayout& c : layout->controls) {
      EXPECT_EQ(own.qf->widget(c.name)->geometry(), plain.qf->widget(c.name)->geometry()) << c.name;
      EXPECT_EQ(own.qf->widget(c.name)->parentWidget(), own.qf->client()) << c.name;
    }

    const QImage& img = own.shot;
    const int w = img.width(), h = img.height();
    ASSERT_EQ(img.size(), d->size() * d->devicePixelRatio());
    // The border: every pixel of the outermost ring is dark.
    int light = 0;
    for (int x = 0; x < w; ++x) light += !Dark(img.pixel(x, 0)) + !Dark(img.pixel(x, h - 1));
    for (int y = 0; y < h; ++y) light += !Dark(img.pixel(0, y)) + !Dark(img.pixel(w - 1, y));
    EXPECT_EQ(light, 0);
    // The caption: a bar of the active caption's colour with the title written on it,
    // over the window's own grey below.
    const QRect bar(f.border, f.border, w - 2 * f.border, f.caption);
    const QRgb back = Colour(QPalette::Window);
    const QRgb caption = Colour(QPalette::Highlight);
    ASSERT_NE(caption, back);
    EXPECT_GT(Count(img, bar, caption), bar.width() * bar.height() / 2);
    EXPECT_EQ(Count(img, bar, back), 0) << "nothing of the window's grey in its caption";
    const int text = Count(img, bar, caption, false);
    EXPECT_GT(text, 30) << "the caption's text is drawn";
    // A different title draws other pixels: what is drawn is the title.
    d->setWindowTitle("X");
    const QImage other = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(Count(other, bar, caption, false), text);
    EXPECT_EQ(img.pixel(m.left() + 2, m.top() + 2), back) << "the client area is the window's";

    // Managed, the window manager draws the frame: the window is the layout's area.
    EXPECT_EQ(plain.qf->client(), plain.qf->dialog());
    EXPECT_EQ(plain.shot.pixel(plain.shot.width() / 2, 1), back);
  }
}

TEST(OwnFrame, TheMessageBoxStandsOutFromTheCheckWindow) {
  QtForms unmanaged;
  unmanaged.unmanaged = true;
  Shown check = Open(unmanaged, ChkPassLayout());
  Shown message = Open(unmanaged, PassMsgLayout());
  const OwnFrame f = OwnFrameFor(message.qf->dialog(), message.qf->dpiY());
  const QImage& msg = message.shot;
  // The check window's client colour where the two meet.
  const QRgb client = check.shot.pixel(check.shot.width() / 2, f.Margins().top() + 2);
  int differ = 0;
  for (int x = 0; x < msg.width(); ++x) differ += msg.pixel(x, f.border + f.caption / 2) != client;
  EXPECT_EQ(differ, msg.width()) << "every pixel of the message's caption row";
  int edge = 0;
  for (int y = 0; y < msg.height(); ++y) edge += msg.pixel(0, y) != client;
  EXPECT_EQ(edge, msg.height()) << "its left border";
}

TEST(OwnFrame, AnUnmanagedMessageBoxDrawsItsFrameToo) {
  GrabHolder grab;
  QtMessages messages{grab};
  messages.unmanaged = true;
  QImage shot;
  QMargins margins;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        margins = box->contentsMargins();
        shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
      }
    messages.DismissAll();
  });
  messages.Show("Something went wrong", "Brightfolio", MsgButtons::Ok, MsgIcon::None);
  ASSERT_FALSE(shot.isNull());
  const QRgb caption = Colour(QPalette::Highlight);
  EXPECT_GT(margins.top(), margins.left());
  EXPECT_TRUE(Dark(shot.pixel(0, shot.height() / 2)));
  EXPECT_TRUE(Dark(shot.pixel(shot.width() / 2, 0)));
  EXPECT_EQ(shot.pixel(shot.width() - margins.right() - 3, margins.left() + 2), caption);
}

}  // namespace
}  // namespace bf::qt

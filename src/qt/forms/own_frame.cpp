#include "qt/forms/own_frame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace bf::qt {

namespace {

int Scaled(int pixelsAt96, double dpi) { return std::max(pixelsAt96, int(std::lround(pixelsAt96 * dpi / 96.0))); }

QFont CaptionFont(const QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  return f;
}

class FramePainter : public QObject {
 public:
  FramePainter(QWidget* w, OwnFrame f, int pad) : QObject(w), frame_(f), pad_(pad) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Before the window's own painting, which draws nothing of its own in the margins.
    if (e->type() == QEvent::Paint && o == parent()) Paint(static_cast<QWidget*>(o));
    return false;
  }

 private:
  void Paint(QWidget* w) const {
    QPainter p(w);
    const QRect r = w->rect();
    const int b = frame_.border;
    const QPalette& pal = w->palette();
    // The dark of the frame whatever the theme: a light shadow colour would not set
    // the box apart from a light window below.
    QColor dark = pal.color(QPalette::Active, QPalette::Shadow);
    if (dark.lightness() > 96) dark = Qt::black;
    p.fillRect(QRect(0, 0, r.width(), b), dark);
    p.fillRect(QRect(0, r.height() - b, r.width(), b), dark);
    p.fillRect(QRect(0, 0, b, r.height()), dark);
    p.fillRect(QRect(r.width() - b, 0, b, r.height()), dark);
    const QRect bar(b, b, r.width() - 2 * b, frame_.caption);
    p.fillRect(bar, pal.color(QPalette::Active, QPalette::Highlight));
    const QFont font = CaptionFont(w);
    p.setFont(font);
    p.setPen(pal.color(QPalette::Active, QPalette::HighlightedText));
    const QRect text = bar.adjusted(pad_, 0, -pad_, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(w->windowTitle(), Qt::ElideRight, text.width()));
  }

  OwnFrame frame_;
  int pad_;
};

}  // namespace

OwnFrame OwnFrameFor(const QWidget* window, double dpi) {
  OwnFrame f;
  f.border = Scaled(1, dpi);
  f.caption = QFontMetrics(CaptionFont(window)).height() + 2 * Scaled(3, dpi);
  return f;
}

OwnFrame DrawOwnFrame(QWidget* window, double dpi) {
  const OwnFrame f = OwnFrameFor(window, dpi);
  window->setContentsMargins(f.Margins());
  window->installEventFilter(new FramePainter(window, f, Scaled(4, dpi)));
  return f;
}

}  // namespace bf::qt

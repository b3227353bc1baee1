#include "qt/lock/qt_covers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

// After Qt: Xlib defines names Qt uses.
#include <X11/Xlib.h>

namespace bf::qt {

namespace {

// The X screen's whole area, monitors or not, in Qt's logical pixels like the
// monitors' geometries; empty off X11.
QRect RootGeometry() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return {};
  Display* d = x11->display();
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  if (!XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &border, &depth)) return {};
  // Rounded up: a cover reaching past the edge costs nothing, a pixel left bare shows.
  const QScreen* sc = QGuiApplication::primaryScreen();
  const qreal r = sc ? sc->devicePixelRatio() : 1.0;
  return QRect(0, 0, int(std::ceil(w / r)), int(std::ceil(h / r)));
}

class Cover : public QWidget {
 public:
  Cover(QWidget* saver, const QRect& area) : saver_(saver) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setWindowTitle("Brightfolio cover");
    setGeometry(area);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
  void mouseMoveEvent(QMouseEvent* e) override { Forward(e); }
  void mousePressEvent(QMouseEvent* e) override { Forward(e); }
  void keyPressEvent(QKeyEvent* e) override {
    if (saver_) QCoreApplication::sendEvent(saver_, e);
  }

 private:
  // In the saver's own coordinates, as if the saver window reached over this monitor.
  void Forward(QMouseEvent* e) {
    if (!saver_) return;
    QMouseEvent moved(e->type(), saver_->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                      e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(saver_, &moved);
  }
  QPointer<QWidget> saver_;
};

}  // namespace

std::vector<QRect> Uncovered(const QRect& area, const std::vector<QRect>& cut) {
  std::vector<QRect> parts;
  if (!area.isEmpty()) parts.push_back(area);
  for (const QRect& c : cut) {
    std::vector<QRect> next;
    for (const QRect& p : parts) {
      const QRect i = p.intersected(c);
      if (i.isEmpty()) {
        next.push_back(p);
        continue;
      }
      // The bands above and below the cut, then the pieces left and right of it.
      const QRect bands[] = {
          QRect(p.left(), p.top(), p.width(), i.top() - p.top()),
          QRect(p.left(), i.bottom() + 1, p.width(), p.bottom() - i.bottom()),
          QRect(p.left(), i.top(), i.left() - p.left(), i.height()),
          QRect(i.right() + 1, i.top(), p.right() - i.right(), i.height()),
      };
      for (const QRect& b : bands)
        if (!b.isEmpty()) next.push_back(b);
    }
    parts = std::move(next);
  }
  return parts;
}

QRect ScreenCovers::SaverScreen() {
  QScreen* sc = QGuiApplication::primaryScreen();
  return sc ? sc->geometry() : QRect();
}

ScreenCovers::ScreenCovers(QWidget* saver, std::function<void(const QRect&)> onSaverScreen)
    : saver_(saver), onSaverScreen_(std::move(onSaverScreen)), saverScreen_(SaverScreen()) {
  rebuild_.setSingleShot(true);
  rebuild_.setInterval(0);
  QObject::connect(&rebuild_, &QTimer::timeout, [this] { Rebuild(); });
  for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                      &QGuiApplication::primaryScreenChanged})
    QObject::connect(qGuiApp, signal, &rebuild_, [this] { rebuild_.start(); });
  Rebuild();
}

ScreenCovers::~ScreenCovers() {
  for (auto& c : connections_) QObject::disconnect(c);
}

std::vector<QRect> ScreenCovers::Areas() const {
  std::vector<QRect> r;
  for (const auto& c : covers_) r.push_back(c->geometry());
  return r;
}

void ScreenCovers::Rebuild() {
  const QRect saverRect = SaverScreen();
  if (saverRect != saverScreen_) {
    saverScreen_ = saverRect;
    if (onSaverScreen_) onSaverScreen_(saverRect);
  }
  for (auto& c : connections_) QObject::disconnect(c);
  connections_.clear();

  // Each other monitor where the saver's does not reach, then the rest of the X screen.
  struct Area {
    QRect rect;
    QScreen* screen;  // the monitor it is, if it is a whole one
  };
  std::vector<Area> areas;
  std::vector<QRect> cut{saverRect};
  for (QScreen* sc : QGuiApplication::screens()) {
    connections_.push_back(
        QObject::connect(sc, &QScreen::geometryChanged, &rebuild_, [this] { rebuild_.start(); }));
    if (sc == QGuiApplication::primaryScreen()) continue;
    const QRect g = sc->geometry();
    for (const QRect& part : Uncovered(g, cut)) areas.push_back({part, part == g ? sc : nullptr});
    cut.push_back(g);
  }
  for (const QRect& part : Uncovered(RootGeometry(), cut)) areas.push_back({part, nullptr});

  // Covers that stand where they should stay; the others go, new ones come.
  std::vector<std::unique_ptr<QWidget>> kept;
  std::vector<Area> missing;
  for (const Area& a : areas) {
    auto it = std::find_if(covers_.begin(), covers_.end(),
                           [&a](const auto& c) { return c && c->geometry() == a.rect; });
    if (it != covers_.end()) kept.push_back(std::move(*it));
    else missing.push_back(a);
  }
  covers_ = std::move(kept);
  for (const Area& a : missing) {
    auto cover = std::make_unique<Cover>(saver_, a.rect);
    if (a.screen) {
      // A whole monitor: full screen there, above the window manager's panels.
      cover->winId();
      cover->windowHandle()->setScreen(a.screen);
      cover->setGeometry(a.rect);
      cover->showFullScreen();
    } else {
      cover->show();
    }
    covers_.push_back(std::move(cover));
  }
}

}  // namespace bf::qt

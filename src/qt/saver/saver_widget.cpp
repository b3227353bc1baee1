#include "qt/saver/saver_widget.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace bf::qt {

namespace {

QImage Wrap(const Surface& s) {
  return QImage(reinterpret_cast<const uchar*>(s.pixels().data()), s.width(), s.height(),
                s.width() * 4, QImage::Format_RGB32);
}

// Part of a surface at a place on the widget: a surface of one colour is filled,
// so that painting it never gives it pixels.
void Draw(QPainter& p, QPoint at, const Surface& s, const QRect& part) {
  // Within one rectangle the copy takes the plain path: a clip of many rectangles
  // sends it through the span blending, several times slower.
  p.setClipRect(QRect(at, part.size()));
  if (s.OneColour())
    p.fillRect(QRect(at, part.size()), QColor::fromRgb(s.Colour()));
  else
    p.drawImage(at, Wrap(s), part);
}

// The logical rectangle that covers a device-pixel rectangle at a scale.
QRect ToLogical(const Rect& r, double ratio) {
  if (ratio == 1.0) return QRect(r.x, r.y, r.w, r.h);
  const int l = int(std::floor(r.x / ratio)), t = int(std::floor(r.y / ratio));
  const int rr = int(std::ceil((r.x + r.w) / ratio)), b = int(std::ceil((r.y + r.h) / ratio));
  return QRect(l, t, rr - l, b - t);
}

// The device-pixel rectangle a logical one covers.
QRect ToDevice(const QRect& r, double ratio) {
  if (ratio == 1.0) return r;
  const int l = int(std::floor(r.x() * ratio)), t = int(std::floor(r.y() * ratio));
  const int rr = int(std::ceil((r.x() + r.width()) * ratio));
  const int b = int(std::ceil((r.y() + r.height()) * ratio));
  return QRect(l, t, rr - l, b - t);
}

QRegion ToLogical(const QRegion& r, double ratio) {
  if (ratio == 1.0) return r;
  QRegion out;
  for (const QRect& q : r) out += ToLogical(Rect{q.x(), q.y(), q.width(), q.height()}, ratio);
  return out;
}

QRegion ToDevice(const QRegion& r, double ratio) {
  if (ratio == 1.0) return r;
  QRegion out;
  for (const QRect& q : r) out += ToDevice(q, ratio);
  return out;
}

// Smaller than this a notice is no longer read, even in a small preview window.
constexpr int kNoticeMinPx = 9;

// The text in white, centred in the area, at the largest size up to a tenth of
// its height at which it fits, wrapped at words, or anywhere for a name longer than
// a line (a picture's path).
void DrawNotice(QPainter& p, const QRect& area, const QString& text) {
  const QRect box = area.adjusted(area.width() / 20, area.height() / 10, -area.width() / 20,
                                  -area.height() / 10);
  QFont font = p.font();
  int flags = 0;
  int px = std::max(kNoticeMinPx, area.height() / 10);
  for (;; px = std::max(kNoticeMinPx, px * 9 / 10)) {
    font.setPixelSize(px);
    const QFontMetrics fm(font);
    flags = Qt::AlignCenter | Qt::TextWordWrap;
    QRect need = fm.boundingRect(box, flags, text);
    if (need.width() > box.width()) {
      flags = Qt::AlignCenter | Qt::TextWrapAnywhere;
      need = fm.boundingRect(box, flags, text);
    }
    if (px <= kNoticeMinPx || (need.width() <= box.width() && need.height() <= box.height())) break;
  }
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, flags, text);
}

// One display frame at 60 Hz. Presents go by frame slots of the monotonic clock: at
// most one per slot, so steps a little faster than a frame still show every frame.
constexpr int64_t kFrameNs = 16'666'667;

}  // namespace

SaverWidget::SaverWidget() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle("Brightfolio");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  presentTimer_.setSingleShot(true);
  QObject::connect(&presentTimer_, &QTimer::timeout, [this] { Present(); });
  // Whatever changed the scene (a handler run from the event loop, a long load whose
  // yields drained the window system's events, a message box's own loop), it is on
  // screen before any loop waits: nothing else may come to wake it for seconds.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Present(); });
  sincePresent_.start();
  QObject::connect(&regrab_, &QTimer::timeout, [this] {
    // Only while nothing else took the grab meanwhile (a password window).
    if (!grab || (grab->window && !grab->Holds(windowHandle()))) return regrab_.stop();
    if (grab->Take(windowHandle())) regrab_.stop();
  });
}

void SaverWidget::Attach(Scene& scene, WindowEvents ev) {
  scene_ = &scene;
  events = std::move(ev);
}

void SaverWidget::SetNotice(const QString& text) {
  notice_ = text;
  update();
}

int64_t SaverWidget::MicrosToNextFrame() const {
  const int64_t ns = sincePresent_.nsecsElapsed();
  return ((ns / kFrameNs + 1) * kFrameNs - ns) / 1000 + 1;
}

bool SaverWidget::InNewFrame() const { return sincePresent_.nsecsElapsed() / kFrameNs != lastSlot_; }

bool SaverWidget::Present(bool force) {
  if (!scene_ || !exposed_ || !isVisible()) return false;
  const uint64_t gen = scene_->ScreenGeneration();
  if (gen == shownGen_ && !force) return false;
  const int64_t slot = sincePresent_.nsecsElapsed() / kFrameNs;
  if (!force && slot == lastSlot_) {
    ++deferred;
    if (!presentTimer_.isActive())
      presentTimer_.start(int(((slot + 1) * kFrameNs - sincePresent_.nsecsElapsed()) / 1'000'000 + 1));
    return true;
  }
  lastSlot_ = slot;
  // Repaint only what changed: Form1's damage, Picture2's damage, and both the old
  // and new place of Picture2 when it moved or appeared; each as its own rectangles,
  // so that strips far apart repaint (and reach the X server) without the screen
  // between them.
  QRegion dirty;
  const auto add = [&dirty](const Rect& r, int32_t dx, int32_t dy) {
    if (!r.Empty()) dirty += QRect(r.x + dx, r.y + dy, r.w, r.h);
  };
  for (const Rect& r : scene_->form1.TakeDamageRects()) add(r, 0, 0);
  const Rect pic = scene_->ShownRectPx();
  const bool vis = scene_->shownPicture.visible;
  const std::vector<Rect> pd = scene_->shownPicture.surface.TakeDamageRects();
  const bool changed = vis != lastPicVisible_ || !(pic == lastPic_);
  // Placed anew: moved, shown again, or put back where it stood (a picture of the
  // same size).
  const bool placed = vis && (changed || scene_->shownPicture.placings != shownPlacings_);
  // A picture of Form1's one colour shows nothing of its own (a shown picture just
  // cleared for its reveal): placing or hiding it changes no pixel.
  const Surface& ps = scene_->shownPicture.surface;
  const bool plain =
      !vis || (ps.OneColour() && scene_->form1.OneColour() && ps.Colour() == scene_->form1.Colour());
  if (!plain)
    for (const Rect& r : pd) add(r, pic.x, pic.y);
  if (changed && !plain) add(pic, 0, 0);
  if (!lastPicPlain_ && (changed || plain)) add(lastPic_, 0, 0);
  if ((changed || placed) && onPicturePlaced) onPicturePlaced(pic, vis);
  if (vis) shownPlacings_ = scene_->shownPicture.placings;
  lastPic_ = pic;
  lastPicVisible_ = vis;
  lastPicPlain_ = plain;
  shownGen_ = gen;
  const Rect all = scene_->form1.bounds();
  if (force) dirty = QRect(all.x, all.y, all.w, all.h);
  if (!dirty.isEmpty()) {
    // Onto a window of another pixel format (30-bit) each row of each rectangle is
    // converted on its own: many narrow rectangles then cost more than the one around
    // them.
    if (dirty.rectCount() > 1 && !plainFormat_) dirty = dirty.boundingRect();
    repaint(ToLogical(dirty, devicePixelRatioF()));
    ++presents;
    if (onPresent) onPresent();
  }
  const bool start = !pointerTaken_;
  pointerTaken_ = true;
  if (placed || start) ReportPointerWhereItStands(pic, vis, start);
  return false;
}

void SaverWidget::ReportPointerWhereItStands(const Rect& pic, bool visible, bool start) {
  // The rules take the first pointer report of the run, and the first over the picture
  // after each placing, as a start, since the pointer's place in the window or the
  // picture is new without the user. X sends none when a window appears or a picture
  // is placed under a still pointer: without this one the user's own first movement
  // would be taken as that start and ignored.
  if (!events.onMouseMove || !hasMouseTracking()) return;
  const QPoint local = mapFromGlobal(QCursor::pos());
  if (!rect().contains(local)) return;
  const QPointF p = QPointF(local) * devicePixelRatioF();
  if (visible && p.x() >= pic.x && p.y() >= pic.y && p.x() < pic.Right() && p.y() < pic.Bottom())
    events.onMouseMove(InputTarget::Picture2, p.x() - pic.x, p.y() - pic.y);
  else if (start)
    events.onMouseMove(InputTarget::Form1, p.x() * scene_->screen.twipsPerPixelX,
                       p.y() * scene_->screen.twipsPerPixelY);
}

void SaverWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const auto* image = p.paintEngine() ? dynamic_cast<const QImage*>(p.paintEngine()->paintDevice()) : nullptr;
  plainFormat_ = image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied);
  if (!scene_) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // The scene is in device pixels: paint in them, one pixel for one, whatever the
  // desktop's scale.
  const double ratio = devicePixelRatioF();
  if (ratio != 1.0) p.scale(1 / ratio, 1 / ratio);
  const QRegion r = ToDevice(e->region(), ratio);
  // Each pixel is painted once: the picture where it stands, Form1 around it, black
  // beyond Form1 (a host's window grows before the saver takes its new size).
  const QRect form(0, 0, scene_->form1.width(), scene_->form1.height());
  QRegion formPart = r.intersected(form);
  for (const QRect& q : r.subtracted(form)) p.fillRect(q, Qt::black);
  if (scene_->shownPicture.visible) {
    const Rect pic = scene_->ShownRectPx();
    const QRect at(pic.x, pic.y, pic.w, pic.h);
    for (const QRect& q : r.intersected(at))
      Draw(p, q.topLeft(), scene_->shownPicture.surface, q.translated(-pic.x, -pic.y));
    formPart -= at;
  }
  for (const QRect& q : formPart) Draw(p, q.topLeft(), scene_->form1, q);
  if (!notice_.isEmpty()) DrawNotice(p, form, notice_);
}

void SaverWidget::showEvent(QShowEvent*) {
  if (exposed_) return;
  exposed_ = true;
  // The slideshow starts from the event loop once the window is up, never inside
  // a paint event.
  if (events.onFirstExpose) QMetaObject::invokeMethod(this, events.onFirstExpose, Qt::QueuedConnection);
}

void SaverWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized) || !exposed_)
    return;
  // Nothing minimises the saver: openbox does so with a dialog's minimise button, which
  // would show the desktop and, unmapping the window, let the grab go.
  const bool held = grab && grab->Holds(windowHandle());
  QTimer::singleShot(0, this, [this, held] {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    show();
    raise();
    if (held) regrab_.start(20);
  });
}

void SaverWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!scene_ || !events.onMouseMove) return;
  const QPointF pos = e->position() * devicePixelRatioF();
  const Rect pic = scene_->ShownRectPx();
  if (scene_->shownPicture.visible && pos.x() >= pic.x && pos.y() >= pic.y && pos.x() < pic.Right() &&
      pos.y() < pic.Bottom()) {
    events.onMouseMove(InputTarget::Picture2, pos.x() - pic.x, pos.y() - pic.y);
  } else {
    events.onMouseMove(InputTarget::Form1, pos.x() * scene_->screen.twipsPerPixelX,
                       pos.y() * scene_->screen.twipsPerPixelY);
  }
}

void SaverWidget::mousePressEvent(QMouseEvent* e) {
  if (!scene_ || !events.onClick) return;
  const Rect pic = scene_->ShownRectPx();
  const QPointF pos = e->position() * devicePixelRatioF();
  const bool onPic = scene_->shownPicture.visible && pos.x() >= pic.x && pos.y() >= pic.y &&
                     pos.x() < pic.Right() && pos.y() < pic.Bottom();
  events.onClick(onPic ? InputTarget::Picture2 : InputTarget::Form1);
}

void SaverWidget::wheelEvent(QWheelEvent* e) {
  if (!scene_ || !events.onWheel) return;
  const Rect pic = scene_->ShownRectPx();
  const QPointF pos = e->position() * devicePixelRatioF();
  const bool onPic = scene_->shownPicture.visible && pos.x() >= pic.x && pos.y() >= pic.y &&
                     pos.x() < pic.Right() && pos.y() < pic.Bottom();
  events.onWheel(onPic ? InputTarget::Picture2 : InputTarget::Form1);
}

void SaverWidget::keyPressEvent(QKeyEvent* e) {
  if (events.onKeyDown) events.onKeyDown(InputTarget::Form1, e->key());
}

void SaverWidget::closeEvent(QCloseEvent* e) {
  if (ignoreCloseRequests && e->spontaneous()) {
    e->ignore();
    return;
  }
  if (!closingHandled) {
    closingHandled = true;
    if (events.onClosing) events.onClosing();
  }
  e->accept();
}

}  // namespace bf::qt

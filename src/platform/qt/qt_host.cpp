/*
 * Shows a scene in a full-screen Qt window and supplies the services around it: time, event
 * pumping, message boxes, program launch, cursor and input control, an instance lock and
 * termination signals. The pump runs due timers and then calls Present, which compares scene
 * generations, normally paints at most once per frame slot, and leaves the copying of pixels to
 * paintEvent. Input travels the other way, from the widget's handlers to the callbacks in
 * WindowEvents. Open hands the widget to the pump, the desktop and the message boxes, so grabbing
 * input or changing the stacking order works only after it.
 */
#include "platform/qt/qt_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <cmath>

namespace bf::qt {

// ---- clock ---------------------------------------------------------------

void QtClock::SleepMicros(int64_t us) {
  // The cast is to an unsigned type, so a negative wait would turn into a very long sleep; zero
  // and less return at once.
  if (us > 0) QThread::usleep(static_cast<unsigned long>(us));
}

std::string QtClock::DateText() {
  return QDate::currentDate().toString("MM-dd-yyyy").toStdString();
}

// Without an AM/PM mark in the format, hh counts 24 hours: five past two in the afternoon gives
// 14:05:00.
std::string QtClock::TimeText() {
  return QTime::currentTime().toString("hh:mm:ss").toStdString();
}

// ---- event pump ----------------------------------------------------------

QtPump::QtPump(Clock& clock) : clock_(clock), timers_(clock) {
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  // The slot is empty because the timer's only job is to end the blocking processEvents call in
  // WaitForEvents; the due work itself is run by timers_.RunDue().
  QObject::connect(&wake_, &QTimer::timeout, [] {});
}

void QtPump::Yield() {
  ++yields;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  timers_.RunDue();
  if (window_) window_->Present();
}

// If a timer was already due, this returns without blocking, so the caller can react to what the
// timer changed before the next wait.
void QtPump::WaitForEvents() {
  if (timers_.RunDue()) {
    if (window_) window_->Present();
    return;
  }
  if (auto due = timers_.NextDue()) {
    // An overdue time gives 0 rather than a negative interval. The cap of 60000 ms keeps the value
    // within int; a timer due in five minutes merely causes an early wake-up in which RunDue finds
    // nothing to do.
    const int64_t ms = std::max<int64_t>(0, *due - clock_.NowMs());
    wake_.start(int(std::min<int64_t>(ms, 60000)));
  }
  // Blocks in the event loop: nothing runs while nothing is due.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  timers_.RunDue();
  if (window_) window_->Present();
}

// untilMicros is a point in time on clock_, not a duration. No events are processed here, so a
// present timer started by the widget cannot fire; the loop has to call Present itself.
void QtPump::SleepPresenting(int64_t untilMicros) {
  // Long pauses of an effect still show its progress at every display frame.
  for (;;) {
    const int64_t now = clock_.NowMicros();
    if (now >= untilMicros) return;
    // Without a window the next frame is infinitely far away, so the whole rest is slept in one go
    // and the Present call below is never reached with a null pointer. MicrosToNextFrame gives at
    // least 1, so each round moves forward.
    const int64_t toFrame = window_ ? window_->MicrosToNextFrame() : INT64_MAX;
    if (toFrame >= untilMicros - now) {
      clock_.SleepMicros(untilMicros - now);
      return;
    }
    clock_.SleepMicros(toFrame);
    window_->Present();
  }
}

// The call is queued even when made from the main thread: fn runs later, from the event loop, and
// never inside Post.
void QtPump::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

// ---- message boxes -------------------------------------------------------

MsgAnswer QtMessages::Show(const std::string& text, const std::string& title, MsgButtons buttons,
                           MsgIcon icon) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MsgButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  // Above the full-screen saver window, which stays on top.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Override cursors form a stack. Pushing an arrow makes the pointer usable in the box, and
  // popping it afterwards brings back the earlier cursor without touching the count kept by
  // ShowCursor.
  const bool hidden = QGuiApplication::overrideCursor() != nullptr;
  if (hidden) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int r = box.exec();
  if (hidden) QGuiApplication::restoreOverrideCursor();
  switch (r) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    default: return MsgAnswer::Ok;
  }
}

// ---- program launch ------------------------------------------------------

bool QtLauncher::Start(const std::string& program, const std::vector<std::string>& args) {
  QString prog = QString::fromStdString(program);
  if (!prog.contains('/')) {
    const QStringList dirs = {QCoreApplication::applicationDirPath(),
                              QString::fromStdString(desktop_.SettingsFolder())};
    QString found;
    for (const QString& d : dirs) {
      QFileInfo fi(QDir(d).filePath(prog));
      if (fi.isFile() && fi.isExecutable()) {
        found = fi.absoluteFilePath();
        break;
      }
    }
    if (found.isEmpty()) found = QStandardPaths::findExecutable(prog);
    if (found.isEmpty()) return false;
    prog = found;
  }
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  // No shell: the argument list reaches the program as it stands.
  return QProcess::startDetached(prog, list);
}

// ---- desktop -------------------------------------------------------------

QtDesktop::~QtDesktop() {
  // Closing the descriptor also gives up the flock taken by AcquireInstanceLock; the lock file
  // itself stays on disk.
  if (lockFd_ >= 0) ::close(lockFd_);
}

ScreenInfo QtDesktop::Screen() {
  ScreenInfo s;
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    const QRect g = sc->geometry();
    s.widthPx = g.width();
    s.heightPx = g.height();
    const double dpiX = sc->logicalDotsPerInchX(), dpiY = sc->logicalDotsPerInchY();
    // A twip is 1/1440 inch, so 96 dpi gives 1440 / 96 = 15 twips per pixel. Rounding first keeps
    // a reported 95.8 dpi at exactly 15; an unusable dpi falls back to the same value.
    s.twipsPerPixelX = dpiX > 0 ? 1440.0 / std::round(dpiX) : 15;
    s.twipsPerPixelY = dpiY > 0 ? 1440.0 / std::round(dpiY) : 15;
    s.bitsPerPixel = sc->depth();
  }
  return s;
}

// Works as a counter, not a switch: the cursor is hidden while the count is below zero, so two
// hides need two shows. The override cursor is pushed or popped only when the sign changes (0 to
// -1 pushes, -1 to -2 does nothing), which keeps Qt's cursor stack balanced.
int32_t QtDesktop::ShowCursor(bool show) {
  cursorCount_ += show ? 1 : -1;
  const bool hide = cursorCount_ < 0;
  if (hide && !cursorHidden_) QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  if (!hide && cursorHidden_) QGuiApplication::restoreOverrideCursor();
  cursorHidden_ = hide;
  return cursorCount_;
}

void QtDesktop::SetTopmost(bool on) {
  if (!window || !window->windowHandle()) return;
  QWindow* w = window->windowHandle();
  w->setFlag(Qt::WindowStaysOnTopHint, on);
  if (on) w->raise();
}

bool QtDesktop::SetInputGrab(bool on) {
  // With no native window there is nothing to release, so releasing counts as done, while grabbing
  // reports failure.
  if (!window || !window->windowHandle()) return !on;
  QWindow* w = window->windowHandle();
  if (!on) {
    w->setKeyboardGrabEnabled(false);
    w->setMouseGrabEnabled(false);
    return true;
  }
  // Another client (a menu, a drag) may hold the grab for a moment: try for a second.
  for (int i = 0; i < 20; ++i) {
    if (w->setKeyboardGrabEnabled(true) && w->setMouseGrabEnabled(true)) return true;
    // Drops a keyboard grab whose mouse half failed, so that neither the wait nor a final failure
    // leaves the input half grabbed. Events are processed between attempts, so handlers can run
    // during this call.
    w->setKeyboardGrabEnabled(false);
    QThread::msleep(50);
    QCoreApplication::processEvents();
  }
  return false;
}

bool QtDesktop::AcquireInstanceLock(const std::string& programName) {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  // Only the last part of the name is used, so a path cannot lead out of the lock folder:
  // /opt/x/show run by user 1000 locks brightfolio-1000-show.lock.
  QString base = QFileInfo(QString::fromStdString(programName)).fileName();
  const QString path = QDir(dir).filePath(
      QString("brightfolio-%1-%2.lock").arg(::getuid()).arg(base.isEmpty() ? "saver" : base));
  int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock to be had: better a second saver than none
  // LOCK_NB makes a second instance fail at once instead of waiting. The lock lasts as long as the
  // open descriptor, hence lockFd_; O_CLOEXEC above keeps launched programs from inheriting it and
  // holding the lock after this process ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

// Creates the folder if needed, and returns it with a trailing slash so a file name can be
// appended directly. A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
std::string QtDesktop::SettingsFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  QString dir = base + "/brightfolio/";
  QDir().mkpath(dir);
  return dir.toStdString();
}

// ---- saver window --------------------------------------------------------

namespace {

// The image borrows the surface's pixels without copying them, so it must not outlive the surface.
// Rows are taken as tightly packed, four bytes per pixel.
QImage Wrap(const Surface& s) {
  return QImage(reinterpret_cast<const uchar*>(s.pixels().data()), s.width(), s.height(),
                s.width() * 4, QImage::Format_RGB32);
}

// One display frame at 60 Hz. Presents go by frame slots of the monotonic clock: at
// most one per slot, so steps a little faster than a frame still show every frame.
constexpr int64_t kFrameNs = 16'666'667;

}  // namespace

SaverWidget::SaverWidget() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // region it is given.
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
  // Started once; Present reads it without restarting it, so frame slots are counted from the
  // widget's construction.
  sincePresent_.start();
}

void SaverWidget::Attach(Scene& scene, WindowEvents ev) {
  scene_ = &scene;
  events = std::move(ev);
}

int64_t SaverWidget::MicrosToNextFrame() const {
  const int64_t ns = sincePresent_.nsecsElapsed();
  // Rounds up so that the sleep ends inside the next slot. At 10,000,000 ns, 6,666,667 ns remain;
  // the division gives 6666 µs and the added 1 makes 6667, just past the boundary.
  return ((ns / kFrameNs + 1) * kFrameNs - ns) / 1000 + 1;
}

// Returns true only when a change was put off to the next slot; false means it was painted or
// there was nothing to show. force skips both the generation and the slot check and repaints the
// full bounds of form1.
bool SaverWidget::Present(bool force) {
  if (!scene_ || !exposed_ || !isVisible()) return false;
  const uint64_t gen = scene_->ScreenGeneration();
  if (gen == shownGen_ && !force) return false;
  const int64_t slot = sincePresent_.nsecsElapsed() / kFrameNs;
  // This slot has had its paint already. The single-shot timer calls Present again in the next
  // one, so the last change shows even if nobody else asks; further calls in the same slot leave
  // the running timer alone.
  if (!force && slot == lastSlot_) {
    ++deferred;
    if (!presentTimer_.isActive())
      presentTimer_.start(int(((slot + 1) * kFrameNs - sincePresent_.nsecsElapsed()) / 1'000'000 + 1));
    return true;
  }
  lastSlot_ = slot;
  // Repaint only what changed: Form1's damage, Picture2's damage, and both the old
  // and new place of Picture2 when it moved or appeared.
  Rect dirty = scene_->form1.TakeDamage();
  const Rect pic = scene_->Picture2RectPx();
  const bool vis = scene_->picture2.visible;
  Rect pd = scene_->picture2.surface.TakeDamage();
  // Picture2's damage is in its own coordinates: damage at (10, 20) with the picture at (100, 50)
  // becomes (110, 70) in the window. While the picture is hidden its damage is left out, since its
  // full rectangle is added when it appears.
  if (vis) dirty = dirty.Union({pd.x + pic.x, pd.y + pic.y, pd.w, pd.h});
  if (vis != lastPicVisible_ || !(pic == lastPic_)) dirty = dirty.Union(pic).Union(lastPic_);
  lastPic_ = pic;
  lastPicVisible_ = vis;
  shownGen_ = gen;
  if (force) dirty = scene_->form1.bounds();
  if (!dirty.Empty()) {
    // repaint paints before it returns, unlike update, so frames also reach the screen from
    // SleepPresenting, where no event loop runs.
    repaint(QRect(dirty.x, dirty.y, dirty.w, dirty.h));
    ++presents;
  }
  return false;
}

void SaverWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!scene_) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const QRect r = e->rect();
  // The source rectangle equals the target because form1 starts at the window's origin. Picture2
  // is drawn after it and so lies on top, with the source shifted back into its own coordinates.
  p.drawImage(r.topLeft(), Wrap(scene_->form1), r);
  if (scene_->picture2.visible) {
    const Rect pic = scene_->Picture2RectPx();
    const QRect target = r.intersected(QRect(pic.x, pic.y, pic.w, pic.h));
    if (!target.isEmpty())
      p.drawImage(target.topLeft(), Wrap(scene_->picture2.surface),
                  target.translated(-pic.x, -pic.y));
  }
}

void SaverWidget::showEvent(QShowEvent*) {
  // Only the first show counts: it lets Present through and queues the start callback once, so
  // hiding and showing again does not start the show twice.
  if (exposed_) return;
  exposed_ = true;
  // The slideshow starts from the event loop once the window is up, never inside
  // a paint event.
  if (events.onFirstExpose) QMetaObject::invokeMethod(this, events.onFirstExpose, Qt::QueuedConnection);
}

// The units depend on the target: Picture2 gets pixels from its own corner, Form1 gets twips. At
// 15 twips per pixel, x = 100 over Form1 is reported as 1500.
void SaverWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!scene_ || !events.onMouseMove) return;
  const QPointF pos = e->position();
  const Rect pic = scene_->Picture2RectPx();
  if (scene_->picture2.visible && pos.x() >= pic.x && pos.y() >= pic.y && pos.x() < pic.Right() &&
      pos.y() < pic.Bottom()) {
    events.onMouseMove(InputTarget::Picture2, pos.x() - pic.x, pos.y() - pic.y);
  } else {
    events.onMouseMove(InputTarget::Form1, pos.x() * scene_->screen.twipsPerPixelX,
                       pos.y() * scene_->screen.twipsPerPixelY);
  }
}

void SaverWidget::mousePressEvent(QMouseEvent* e) {
  if (!scene_ || !events.onClick) return;
  const Rect pic = scene_->Picture2RectPx();
  const QPointF pos = e->position();
  const bool onPic = scene_->picture2.visible && pos.x() >= pic.x && pos.y() >= pic.y &&
                     pos.x() < pic.Right() && pos.y() < pic.Bottom();
  events.onClick(onPic ? InputTarget::Picture2 : InputTarget::Form1);
}

void SaverWidget::keyPressEvent(QKeyEvent* e) {
  if (events.onKeyDown) events.onKeyDown(InputTarget::Form1, e->key());
}

void SaverWidget::closeEvent(QCloseEvent* e) {
  if (!closingHandled) {
    // Set before the callback, so a close triggered from within onClosing does not call it again.
    // The event is accepted in every case; the callback cannot stop the closing.
    closingHandled = true;
    if (events.onClosing) events.onClosing();
  }
  e->accept();
}

void QtSaverWindow::Open(Scene& scene, WindowEvents events) {
  widget_ = std::make_unique<SaverWidget>();
  // Must come before showFullScreen: showEvent takes the start callback from the events stored
  // here, and Present does nothing without a scene.
  widget_->Attach(scene, std::move(events));
  desktop_.window = widget_.get();
  pump_.SetWindow(widget_.get());
  messages_.parent = widget_.get();
  if (QScreen* sc = QGuiApplication::primaryScreen()) widget_->setGeometry(sc->geometry());
  widget_->showFullScreen();
  widget_->raise();
  widget_->activateWindow();
  open_ = true;
}

void QtSaverWindow::Close() {
  if (!widget_ || !open_) return;
  // Cleared first because widget_->close() can run onClosing, and a nested Close from there must
  // return at once. The widget is hidden but not destroyed, so a call from one of its own handlers
  // does not delete it under that handler.
  open_ = false;
  widget_->close();
  widget_->hide();
  pump_.SetWindow(nullptr);
  messages_.parent = nullptr;
}

// ---- signals -------------------------------------------------------------

namespace {
int gSignalPipe[2] = {-1, -1};
// A signal handler may call only async-signal-safe functions, so it just writes one byte; the real
// work happens in the notifier's slot. The descriptors are global because the handler receives
// nothing but the signal number.
void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}
}  // namespace

// Needs an existing application object, which owns the notifier. fn runs from the event loop, so
// it may use Qt freely, but it waits until events are processed. If the socket pair cannot be
// made, the signals keep their previous behaviour.
void OnTerminationSignal(std::function<void()> fn) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [fn] {
    char buf[16];
    // Empties up to 16 waiting bytes, so several signals in quick succession can lead to a single
    // call of fn. Without the read the notifier would keep firing.
    [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], buf, sizeof buf);
    fn();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // The handlers are installed last, when the socket pair and the notifier are ready to receive
  // the byte.
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace bf::qt

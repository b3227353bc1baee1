#include "qt/saver/qt_saver_window.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include "qt/qt_display.h"

namespace bf::qt {

namespace {

// Several frames of any effect at the usual pace, and well before the next picture's
// load: at 4K the store's 33 MB would otherwise stand beside the old picture and the
// new one while it decodes. Where an effect pauses longer, the store takes its pages
// back where the next frame paints.
constexpr int kStandingMs = 300;

// Qt answers an exposure of a window it has painted from the window's store: once the
// store's pixels went, the whole window is painted anew first.
class RepaintOnExpose : public QObject {
 public:
  explicit RepaintOnExpose(QWidget* widget) : widget_(widget) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose) widget_->update();
    return QObject::eventFilter(watched, e);
  }

 private:
  QWidget* widget_;
};

}  // namespace

bool QtSaverWindow::UseHostWindow(uint32_t id, std::string& problem) {
  host_ = HostWindow::Open(id, problem);
  return host_ != nullptr;
}

std::optional<Size> QtSaverWindow::HostWindowSize() {
  if (!host_) return std::nullopt;
  return Size{host_->width(), host_->height()};
}

void QtSaverWindow::Open(Scene& scene, WindowEvents events) {
  widget_ = std::make_unique<SaverWidget>();
  widget_->Attach(scene, std::move(events));
  widget_->grab = &desktop_.grab();
  widget_->onPicturePlaced = onPicturePlaced;
  standing_.setSingleShot(true);
  standing_.setInterval(kStandingMs);
  QObject::connect(&standing_, &QTimer::timeout, [this] { LetBackingStoreGo(); });
  exposures_ = std::make_unique<RepaintOnExpose>(widget_.get());
  widget_->onPresent = [this, shown = std::move(onShown)]() mutable {
    if (shown) std::exchange(shown, nullptr)();
    standing_.start();
  };
  desktop_.window = widget_.get();
  pump_.SetWindow(widget_.get());
  messages_.parent = widget_.get();
  open_ = true;
  if (host_) return OpenInHostWindow();
  if (QScreen* sc = QGuiApplication::primaryScreen()) widget_->setGeometry(sc->geometry());
  widget_->showFullScreen();
  widget_->raise();
  widget_->activateWindow();
  covers_ = std::make_unique<ScreenCovers>(widget_.get(), [this](const QRect& g) { FollowScreen(g); });
}

void QtSaverWindow::FollowScreen(const QRect& g) {
  if (!widget_ || !open_ || g.isEmpty()) return;
  if (QWindow* w = widget_->windowHandle()) w->setScreen(QGuiApplication::primaryScreen());
  widget_->setGeometry(g);
  if (widget_->isFullScreen()) widget_->showFullScreen();
  // The scene is in device pixels.
  const double r = widget_->devicePixelRatioF();
  if (widget_->events.onResize)
    widget_->events.onResize(ToDevicePx(g.width(), r), ToDevicePx(g.height(), r));
}

void QtSaverWindow::OpenInHostWindow() {
  // A child of the host's window, as big as it. Input passes through to the host's
  // window, whose program decides what activity means.
  widget_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus);
  widget_->setFocusPolicy(Qt::NoFocus);
  widget_->setMouseTracking(false);
  widget_->ignoreCloseRequests = true;
  widget_->winId();
  widget_->windowHandle()->setParent(host_->AsParent());
  // The host's window is in device pixels, the widget in logical ones.
  auto fit = [this](int32_t w, int32_t h) {
    const double r = widget_->devicePixelRatioF();
    widget_->setGeometry(0, 0, int(std::ceil(w / r)), int(std::ceil(h / r)));
  };
  fit(host_->width(), host_->height());
  host_->onResize = [this, fit](int32_t w, int32_t h) {
    if (!widget_ || !open_) return;
    fit(w, h);
    if (widget_->events.onResize) widget_->events.onResize(w, h);
  };
  host_->onGone = [this] {
    if (!widget_ || !open_) return;
    if (widget_->events.onHostGone) widget_->events.onHostGone();
  };
  widget_->show();
}

void QtSaverWindow::LetBackingStoreGo() {
  // While a picture stands the screen holds it, and the pixels of the window's backing
  // store (a screen of them, 33 MB at 3840x2160, shared with the X server) only repeat
  // what the scene's surfaces hold. They go back to the system; the store stays, and
  // takes pages again where the next frames paint, a few at a time, instead of a new
  // store at the first frame. Where X shares no memory the store is the program's own.
  if (!widget_ || !open_) return;
  QBackingStore* store = widget_->backingStore();
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(image->constBits()) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(image->constBits()) + uintptr_t(image->sizeInBytes())) & ~(page - 1);
  if (to <= from) return;
  // Whatever paints next, an exposure shows the whole window again.
  if (QWindow* w = widget_->windowHandle()) w->installEventFilter(exposures_.get());
  void* at = reinterpret_cast<void*>(from);
  if (::madvise(at, to - from, MADV_REMOVE) != 0) ::madvise(at, to - from, MADV_DONTNEED);
}

void QtSaverWindow::ShowText(const std::string& text) {
  if (widget_ && open_) widget_->SetNotice(QString::fromStdString(text));
}

void QtSaverWindow::Close() {
  if (!widget_ || !open_) return;
  open_ = false;
  standing_.stop();
  covers_.reset();
  widget_->close();
  widget_->hide();
  pump_.SetWindow(nullptr);
  messages_.parent = nullptr;
}

}  // namespace bf::qt

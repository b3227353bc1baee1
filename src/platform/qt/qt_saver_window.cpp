/*
 * Open builds a fresh SaverWidget and points the desktop, pump and message boxes at it before it
 * is shown; Close detaches the pump and message boxes again.
 */
#include "platform/qt/qt_saver_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace bf::qt {

void QtSaverWindow::Open(Scene& scene, WindowEvents events) {
  widget_ = std::make_unique<SaverWidget>();
  widget_->Attach(scene, std::move(events));
  widget_->grab = &desktop_.grab();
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
  // Cleared first, so a nested Close() during widget_->close() returns at the guard.
  open_ = false;
  widget_->close();
  widget_->hide();
  pump_.SetWindow(nullptr);
  messages_.parent = nullptr;
}

}  // namespace bf::qt

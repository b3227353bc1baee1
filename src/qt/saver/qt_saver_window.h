// The saver window host: opens and closes Form1's widget, full screen and on top, or
// inside a window of another program (a screen-saver host's, a settings preview),
// following that window's size and noticing its end. Full screen, it covers the
// other monitors black and follows the monitor under it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QTimer>

#include "platform/platform.h"
#include "qt/lock/qt_covers.h"
#include "qt/desktop/qt_desktop.h"
#include "qt/forms/qt_messages.h"
#include "qt/qt_pump.h"
#include "qt/saver/saver_widget.h"
#include "qt/saver/x11_host_window.h"

namespace bf::qt {

class QtSaverWindow : public SaverWindowHost {
 public:
  QtSaverWindow(QtPump& pump, QtDesktop& desktop, QtMessages& messages)
      : pump_(pump), desktop_(desktop), messages_(messages) {}
  void Open(Scene& scene, WindowEvents events) override;
  void Close() override;
  bool IsOpen() override { return widget_ && open_; }
  std::optional<Size> HostWindowSize() override;
  // Before the saver is made: the window will live inside the X window id. False,
  // with the reason in problem, when there is no such window to draw into.
  bool UseHostWindow(uint32_t id, std::string& problem);
  SaverWidget* widget() { return widget_.get(); }
  // Text drawn centred over the window until it closes (empty: none).
  void ShowText(const std::string& text);
  // Set before Open: told where Picture2 shows (see SaverWidget).
  std::function<void(const Rect& picture, bool visible)> onPicturePlaced;
  // Set before Open: runs once, when the window first shows what was drawn on it.
  std::function<void()> onShown;

 private:
  void OpenInHostWindow();
  void FollowScreen(const QRect& g);
  void LetBackingStoreGo();

  QtPump& pump_;
  QtDesktop& desktop_;
  QtMessages& messages_;
  // Before the widget: the widget's native window is a child of the host's, and goes first.
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<SaverWidget> widget_;
  std::unique_ptr<ScreenCovers> covers_;  // the other monitors, while the saver runs full screen
  bool open_ = false;
  // Runs out once nothing was presented for a while: the picture stands.
  QTimer standing_;
  std::unique_ptr<QObject> exposures_;  // paints a window whose store went when exposed
};

// A failure that stopped a run in a host's window: its text drawn into that window,
// where the host shows it (the text went to standard error already, as the boxes of
// such a run do). A process that runs the slideshow in a window of its own and shows
// the failure itself sets route, which then takes the text instead.
class QtFailureReport : public FailureReport {
 public:
  explicit QtFailureReport(QtSaverWindow& window) : window_(window) {}
  void Report(const std::string& text) override {
    if (route) return route(text);
    window_.ShowText(text);
  }
  std::function<void(const std::string&)> route;

 private:
  QtSaverWindow& window_;
};

}  // namespace bf::qt

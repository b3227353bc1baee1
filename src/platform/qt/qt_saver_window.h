// The saver window host: opens and closes Form1's widget.
#pragma once
#include <memory>

#include "platform/platform.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/qt_pump.h"
#include "platform/qt/saver_widget.h"

namespace bf::qt {

class QtSaverWindow : public SaverWindowHost {
 public:
  QtSaverWindow(QtPump& pump, QtDesktop& desktop, QtMessages& messages)
      : pump_(pump), desktop_(desktop), messages_(messages) {}
  void Open(Scene& scene, WindowEvents events) override;
  void Close() override;
  bool IsOpen() override { return widget_ && open_; }
  SaverWidget* widget() { return widget_.get(); }

 private:
  // Borrowed: all three must outlive this object, and the widget keeps a pointer obtained from the
  // desktop.
  QtPump& pump_;
  QtDesktop& desktop_;
  QtMessages& messages_;
  // Close() hides the widget without freeing it, so widget() stays non-null until the next Open()
  // or destruction replaces or deletes it.
  std::unique_ptr<SaverWidget> widget_;
  bool open_ = false;
};

}  // namespace bf::qt

// Message boxes with QMessageBox. A box over a window that holds the input grab
// (the saver of a protected run, a password window) takes the grab once it is on
// screen, so that it can be clicked, and hands it back before it goes, so that the
// grab never falls free. Boxes still open when the program is told to end are
// dismissed, so that the end is not held up behind them.
#pragma once
#include <QPointer>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qt/lock/qt_grab.h"

class QWidget;
class QMessageBox;

namespace bf::qt {

class QtMessages : public Messages {
 public:
  QtMessages() = default;
  explicit QtMessages(GrabHolder& grab) : grab_(&grab) {}
  MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                 MsgIcon icon) override;
  // Closes every open box as its Escape would; boxes asked for later are not shown
  // (their text goes to standard error) and answer No or Cancel.
  void DismissAll();
  QWidget* parent = nullptr;
  // Boxes no window manager handles: the guard's, above its unmanaged covers.
  bool unmanaged = false;
  // Set where another process shows the boxes (a slideshow drawing for a guard).
  Messages* forward = nullptr;

 private:
  GrabHolder ownGrab_;
  GrabHolder* grab_ = &ownGrab_;
  std::vector<QPointer<QMessageBox>> open_;
  bool ending_ = false;
};

}  // namespace bf::qt

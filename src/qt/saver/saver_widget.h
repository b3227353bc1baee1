// Form1 on screen: a frameless full-screen widget that presents the scene.
#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "platform/scene.h"
#include "qt/lock/qt_grab.h"
#include "qt/qt_pump.h"

namespace bf::qt {

class SaverWidget : public QWidget, public FramePresenter {
 public:
  SaverWidget();
  void Attach(Scene& scene, WindowEvents events);
  // Paints what changed, at most once per display frame; true when a paint is due later.
  bool Present(bool force = false) override;
  // Text drawn centred over the scene, as large as the window allows (empty: none).
  void SetNotice(const QString& text);
  // Time until the next display frame begins.
  int64_t MicrosToNextFrame() const override;
  // Whether a display frame has begun since the last present.
  bool InNewFrame() const override;
  int64_t presents = 0, deferred = 0;  // for the benchmarks
  std::function<void()> onPresent;      // after each present (benchmarks, tests)
  WindowEvents events;
  GrabHolder* grab = nullptr;
  bool closingHandled = false;
  // Inside a host's window the host ends the run: a close request from outside is
  // ignored.
  bool ignoreCloseRequests = false;
  // Picture2 as presented changed place, showed or hid, or was placed anew where it
  // stood (device pixels).
  std::function<void(const Rect& picture, bool visible)> onPicturePlaced;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void ReportPointerWhereItStands(const Rect& picture, bool visible, bool start);
  Scene* scene_ = nullptr;
  QString notice_;
  bool exposed_ = false;
  uint64_t shownGen_ = ~0ull;
  Rect lastPic_;
  bool lastPicVisible_ = false;
  bool lastPicPlain_ = true;  // it showed nothing but Form1's colour
  bool plainFormat_ = true;   // the window's pixels are ours, one for one (not 30-bit)
  uint32_t shownPlacings_ = 0;  // the picture's placings once it showed
  bool pointerTaken_ = false;   // where the pointer stood at the start was told
  QElapsedTimer sincePresent_;  // the frame clock
  int64_t lastSlot_ = -1;
  QTimer presentTimer_;
  QTimer regrab_;  // after the window manager minimised the window
};

}  // namespace bf::qt

// The guard's covers on X: one black window over each monitor and over whatever of
// the X screen lies outside them, made on Qt's own connection (so the grab moves
// between them and the password windows without ever falling free) but outside Qt,
// override-redirect, so that no window manager frames, moves, minimises, closes or
// hides them with a desktop. The slideshow draws inside the cover of the primary
// monitor.
//
// Nobody else takes them away: a cover another client unmaps is mapped again, one it
// destroys is made anew, one it reparents comes back to the root, one it moves goes
// back, and a window mapped or raised above the covers goes under them again (the
// process's own windows, the password check and message boxes, then above them); the
// grab is taken again at once each time. Close requests are ignored. Input over any
// cover is reported in the device pixels of the primary one.
#pragma once
#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "lock/guarded_run.h"
#include "qt/lock/qt_grab.h"

struct xcb_connection_t;
class QWindow;

namespace bf::qt {

class X11LockScreen : public LockScreen, private QAbstractNativeEventFilter {
 public:
  // grab: the process's grab holder; the primary cover becomes its base.
  explicit X11LockScreen(GrabHolder& grab);
  ~X11LockScreen() override;
  X11LockScreen(const X11LockScreen&) = delete;
  X11LockScreen& operator=(const X11LockScreen&) = delete;

  void Cover() override;
  void Uncover() override;
  uint32_t SlideshowParent() override;
  std::optional<PointerAt> Pointer() override;

  // The keyboard and pointer grab for the primary cover; false when refused.
  bool Grab();
  void Ungrab();
  void SetPointerHidden(bool hidden);
  // Covers above every other window, the process's own above them.
  void Restack();
  // Whether a window another client mapped shows above a cover (for tests).
  bool Overlapped();

 private:
  struct CoverWindow {
    uint32_t id = 0;
    QRect area;  // device pixels of the root window
    bool primary = false;
  };
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  CoverWindow* Find(uint32_t window);
  std::vector<QRect> Areas(QRect& primary) const;
  void Rebuild();
  uint32_t Make(const QRect& area, bool primary);
  void PutBack(CoverWindow& c, bool reparent = false);
  void Replace(CoverWindow& c);
  void Retake();
  bool TakeAgain();
  void LaterRestack() { restack_.start(); }
  QWindow* OwnQtWindow(uint32_t id) const;
  const CoverWindow* Primary() const;
  void Moved(int rootX, int rootY);
  void Pressed(uint32_t button);
  std::vector<uint16_t> MasterPointers();

  GrabHolder& grab_;
  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0, black_ = 0;
  uint32_t rootMaskBefore_ = 0;
  uint32_t blank_ = 0;  // the invisible pointer
  uint8_t xiOpcode_ = 0;  // XInput's, when the server has it
  bool hidden_ = false, covered_ = false;
  std::vector<CoverWindow> covers_;
  std::vector<QMetaObject::Connection> connections_;
  QTimer restack_;  // events come in bursts: one look after them
  QTimer rebuild_;
  QTimer regrab_;   // while another client holds the grab we lost
};

}  // namespace bf::qt

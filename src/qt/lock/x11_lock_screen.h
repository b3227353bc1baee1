// The guard's covers on X: one black window over each monitor and over whatever of
// the X screen lies outside them, made on Qt's own connection (so the grab moves
// between them and the password windows without ever falling free) but outside Qt,
// override-redirect, so that no window manager frames, moves, minimises, closes or
// hides them with a desktop. The slideshow draws inside the cover of the primary
// monitor, a slideshow of each other monitor in that monitor's.
//
// Nobody else takes them away: a cover another client unmaps is mapped again, one it
// destroys is made anew, one it reparents comes back to the root, one it moves goes
// back, one it shapes gets its whole shape back, a window another client makes in it
// or puts into it is destroyed (the slideshow's own, told by its process, stays), and
// a window mapped or raised above the covers goes under them again (the process's own
// windows, the password check and message boxes, then above them). The covers follow
// the root window's size at once, and every other X screen of the display gets one
// of its own. Close requests are ignored.
//
// The keyboard and pointer grab is held on the root window, which no client can make
// unviewable, with every event reported to this process: input goes to the window of
// the process that holds the grab (GrabHolder: a password window, a box), to the
// modal box in front, or else counts as input over the covers, reported in the
// device pixels of the primary one. Events another client sent (SendEvent) are no
// input and are dropped, for every window of the process.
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
  std::vector<LockMonitor> Monitors() override;

  // The keyboard and pointer grab, on the root; false when refused (then asked for
  // again every 20 ms). focus: the primary cover takes the focus unless a window of
  // the process takes the input.
  bool Grab(bool focus = true);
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
    uint32_t root = 0;  // of its X screen
  };
  // Another X screen of the display: Qt knows none but its own.
  struct OtherScreen {
    uint32_t root = 0, black = 0, maskBefore = 0;
  };
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  CoverWindow* Find(uint32_t window);
  std::vector<QRect> Areas(QRect& primary) const;
  void Rebuild();
  void MonitorsChanged();
  void CoverOtherScreens();
  uint32_t Make(const QRect& area, bool primary, uint32_t root = 0, uint32_t black = 0);
  bool IsRoot(uint32_t w) const;
  // Input, as the grab on the root reports it, to the window it is for.
  bool Route(void* event);
  QWindow* InputWindow() const;
  // A window another client made in a cover or in the slideshow's window, or put
  // there: destroyed unless the slideshow's process made it.
  void Vet(uint32_t window);
  bool Watched(uint32_t window) const;
  // A window of another client that went above the covers goes straight under them.
  void Under(uint32_t window, uint32_t root);
  void Refocus();
  void Activate(QWindow* w);
  void PutBack(CoverWindow& c, bool reparent = false);
  void Replace(CoverWindow& c);
  void Retake();
  bool TakeAgain();
  void LaterRestack() { restack_.start(); }
  QWindow* OwnQtWindow(uint32_t id) const;
  bool Overlapped(uint32_t root);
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
  uint8_t shapeEvent_ = 0;  // the shape extension's first event, when it has it
  bool shape_ = false, res_ = false;
  bool hidden_ = false, covered_ = false;
  bool wanted_ = false;  // the grab was asked for, and not given up since
  std::vector<CoverWindow> covers_;
  std::vector<OtherScreen> others_;
  std::vector<uint32_t> slideshowWindows_;  // made by the slideshow, watched for children
  std::vector<QMetaObject::Connection> connections_;
  std::vector<QMetaObject::Connection> screenConnections_;  // each monitor's geometry
  QTimer restack_;  // events come in bursts: one look after them
  QTimer rebuild_;
  QTimer regrab_;   // while another client holds the grab we lost
  QTimer refocus_;  // another client took the focus
  QObject* menus_ = nullptr;  // keeps context menus (which grab for themselves) away
};

}  // namespace bf::qt

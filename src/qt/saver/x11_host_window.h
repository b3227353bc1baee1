// A window of another program that the saver draws into (a screen-saver host's, or a
// settings preview). The saver's own window becomes a child of it; this watches the
// host's window from a connection of its own, so that its size changes and its end
// are heard whatever Qt makes of a window it did not create. Errors on that
// connection (the window gone between two requests) are caught here, never reported
// by Xlib's default handler, which would end the process.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QWindow;
struct _XDisplay;

namespace bf::qt {

class HostWindow {
 public:
  // Null when there is no window of that id to draw into, with the reason in problem.
  static std::unique_ptr<HostWindow> Open(uint32_t id, std::string& problem);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  uint32_t id() const { return id_; }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  bool gone() const { return gone_; }
  // The window as a parent for Qt's windows; made on first use, kept while this lives.
  QWindow* AsParent();

  // Each runs on the event thread, when the window took a new size or went away.
  std::function<void(int32_t w, int32_t h)> onResize;
  std::function<void()> onGone;

 private:
  HostWindow() = default;
  void Drain();

  _XDisplay* display_ = nullptr;
  uint32_t id_ = 0;
  int32_t w_ = 0, h_ = 0;
  bool gone_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QWindow> foreign_;
};

}  // namespace bf::qt

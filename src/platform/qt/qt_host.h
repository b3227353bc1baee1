// The real host: Qt's event loop, clock, message boxes, program launch, the desktop
// services (cursor count, stay-on-top, X input grab, instance lock, settings folder)
// and the saver window that presents the scene at the display's pace.
#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/host.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"

namespace bf::qt {

class QtClock : public Clock {
 public:
  QtClock() { t_.start(); }
  int64_t NowMicros() override { return t_.nsecsElapsed() / 1000; }
  void SleepMicros(int64_t us) override;
  std::string DateText() override;
  std::string TimeText() override;

 private:
  QElapsedTimer t_;
};

class SaverWidget;

class QtPump : public EventPump {
 public:
  explicit QtPump(Clock& clock);
  void Yield() override;
  void WaitForEvents() override;
  void Post(std::function<void()> fn) override;
  void SleepPresenting(int64_t untilMicros) override;
  TimerSet& timers() override { return timers_; }
  void SetWindow(SaverWidget* w) { window_ = w; }
  int64_t yields = 0;  // for the benchmarks

 private:
  Clock& clock_;
  TimerSet timers_;
  SaverWidget* window_ = nullptr;
  QTimer wake_;
};

class QtMessages : public Messages {
 public:
  MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                 MsgIcon icon) override;
  QWidget* parent = nullptr;
};

class QtLauncher : public Launcher {
 public:
  explicit QtLauncher(Desktop& desktop) : desktop_(desktop) {}
  bool Start(const std::string& program, const std::vector<std::string>& args) override;

 private:
  Desktop& desktop_;
};

class QtDesktop : public Desktop {
 public:
  ~QtDesktop() override;
  ScreenInfo Screen() override;
  int32_t ShowCursor(bool show) override;
  void SetTopmost(bool on) override;
  bool SetInputGrab(bool on) override;
  bool AcquireInstanceLock(const std::string& programName) override;
  std::string SettingsFolder() override;
  SaverWidget* window = nullptr;

 private:
  int32_t cursorCount_ = 0;
  bool cursorHidden_ = false;
  int lockFd_ = -1;
};

// Form1 on screen: a frameless full-screen widget showing the scene's frame.
class SaverWidget : public QWidget {
 public:
  SaverWidget();
  void Attach(Scene& scene, WindowEvents events);
  // Paints what changed, at most once per display frame; true when a paint is due later.
  bool Present(bool force = false);
  // Time until the next display frame begins.
  int64_t MicrosToNextFrame() const;
  int64_t presents = 0, deferred = 0;  // for the benchmarks
  WindowEvents events;
  bool closingHandled = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  Scene* scene_ = nullptr;
  bool exposed_ = false;
  uint64_t shownGen_ = ~0ull;
  Rect lastPic_;
  bool lastPicVisible_ = false;
  QElapsedTimer sincePresent_;  // the frame clock
  int64_t lastSlot_ = -1;
  QTimer presentTimer_;
};

class QtSaverWindow : public SaverWindowHost {
 public:
  QtSaverWindow(QtPump& pump, QtDesktop& desktop, QtMessages& messages)
      : pump_(pump), desktop_(desktop), messages_(messages) {}
  void Open(Scene& scene, WindowEvents events) override;
  void Close() override;
  bool IsOpen() override { return widget_ && open_; }
  SaverWidget* widget() { return widget_.get(); }

 private:
  QtPump& pump_;
  QtDesktop& desktop_;
  QtMessages& messages_;
  std::unique_ptr<SaverWidget> widget_;
  bool open_ = false;
};

// SIGTERM and SIGINT, turned into a call on the event thread.
void OnTerminationSignal(std::function<void()> fn);

}  // namespace bf::qt

// The saver window shows every change of its scene without waiting for another event:
// a change made after a long load (whose yields have drained the window system's
// events) is on screen at once, however far away the next timer is, whichever loop
// waits next. Offscreen.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "qt/qt_clock.h"
#include "qt/qt_pump.h"
#include "qt/saver/saver_widget.h"

namespace bf::qt {
namespace {

struct Rig {
  Rig() {
    ScreenInfo s;
    s.widthPx = 320;
    s.heightPx = 240;
    scene.Init(s);
    widget.Attach(scene, {});
    pump.SetWindow(&widget);
    widget.resize(320, 240);
    widget.show();
    for (int i = 0; i < 10; ++i) {
      pump.Yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    widget.onPresent = [this] { shownAt = clock.NowMs(); };
  }
  ~Rig() { pump.SetWindow(nullptr); }

  // What the first picture's load does before the picture is revealed: 300 ms of
  // decoding, yielding every 40 ms.
  void LongLoad() {
    const int64_t end = clock.NowMs() + 300;
    while (clock.NowMs() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      pump.Yield();
    }
  }
  void ShowPicture() {
    scene.SetShownSizePx(100, 80);
    scene.shownPicture.surface.Clear(0xFFFF8000u);
    scene.shownPicture.visible = true;
    changedAt = clock.NowMs();
  }

  QtClock clock;
  QtPump pump{clock};
  Scene scene;
  SaverWidget widget;
  int64_t shownAt = -1, changedAt = -1;
};

// How the change is followed: the loop that waits next, with nothing due for a second.
struct Case {
  const char* name;
  std::function<void(Rig&)> waitAfterChange;
};

TEST(PresentTest, AChangeAfterALongLoadIsOnScreenBeforeAnyLoopWaits) {
  const Case cases[] = {
      {"the saver's waiting loop, the display time's timer far ahead",
       [](Rig& r) {
         bool due = false;
         Timer slideshow(r.pump.timers(), "Timer3", 1000);
         slideshow.handler = [&] { due = true; };
         slideshow.SetEnabled(true);
         while (!due) r.pump.WaitForEvents();
       }},
      {"a message box's own loop",
       [](Rig&) {
         QEventLoop box;
         QTimer::singleShot(1000, &box, &QEventLoop::quit);
         box.exec();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    bool done = false;
    // As the first picture comes: from a call the event loop makes once the window is up.
    r.pump.Post([&] {
      r.LongLoad();
      r.ShowPicture();
      c.waitAfterChange(r);
      done = true;
    });
    while (!done) r.pump.WaitForEvents();
    ASSERT_GE(r.changedAt, 0);
    ASSERT_GE(r.shownAt, r.changedAt) << "never shown";
    EXPECT_LT(r.shownAt - r.changedAt, 200) << "shown only when something else woke the loop";
  }
}

}  // namespace
}  // namespace bf::qt

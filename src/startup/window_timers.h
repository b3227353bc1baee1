// Form1's timers. Each has one row here: its identity in the timer table, its
// interval and what it drives; code reaches it by the member that says its role. All
// start disabled. The window owns them for the whole run; each concern sets the handler
// of the timers whose role it has, and the shutdown stops them together.
//
// Timer6 does not exist; Timer2 and Timer12 are never enabled and carry no
// behaviour, so their rows make no timer. The effect timers run at the intervals
// their effects' rows in the effect table give them, not at these.
#pragma once
#include <array>
#include <cstdint>

#include "platform/timers.h"

namespace bf {

struct TimerRow {
  const char* name;
  int32_t intervalMs;
  const char* drives;
};

namespace form1_timers {
// clang-format off
inline constexpr TimerRow
    kShutdown      {"Timer1",  1,    "the shutdown: unloads every window"},
    kUnused2       {"Timer2",  400,  "nothing"},
    kSlideshow     {"Timer3",  1,    "one image change per display time"},
    kFloatTick     {"Timer4",  500,  "Float, Multiple Float, Float Fill"},
    kFlyingTick    {"Timer5",  100,  "Flying Images, Flying Images 2"},
    kCornerZoomIn  {"Timer7",  100,  "the corner zooms coming in"},
    kCornerZoomOut {"Timer8",  100,  "the corner zooms going out"},
    kZoomIn        {"Timer9",  100,  "Zoom coming in"},
    kZoomOut       {"Timer10", 100,  "Zoom going out"},
    kMidiRepeat    {"Timer11", 1000, "restarts a repeating MIDI piece"},
    kUnused12      {"Timer12", 5000, "nothing"};
// clang-format on
}  // namespace form1_timers

// A timer made from its row.
inline Timer MakeTimer(TimerSet& set, const TimerRow& row) {
  return Timer(set, row.name, row.intervalMs);
}

class WindowTimers {
 public:
  explicit WindowTimers(TimerSet& set)
      : shutdown(MakeTimer(set, form1_timers::kShutdown)),
        slideshow(MakeTimer(set, form1_timers::kSlideshow)),
        floatTick(MakeTimer(set, form1_timers::kFloatTick)),
        flyingTick(MakeTimer(set, form1_timers::kFlyingTick)),
        cornerZoomIn(MakeTimer(set, form1_timers::kCornerZoomIn)),
        cornerZoomOut(MakeTimer(set, form1_timers::kCornerZoomOut)),
        zoomIn(MakeTimer(set, form1_timers::kZoomIn)),
        zoomOut(MakeTimer(set, form1_timers::kZoomOut)),
        midiRepeat(MakeTimer(set, form1_timers::kMidiRepeat)) {}
  WindowTimers(const WindowTimers&) = delete;
  WindowTimers& operator=(const WindowTimers&) = delete;

  // In the table's order: made in it, so ticks due at the same moment run in it.
  Timer shutdown;
  Timer slideshow;
  Timer floatTick, flyingTick, cornerZoomIn, cornerZoomOut, zoomIn, zoomOut;
  Timer midiRepeat;

  // The slideshow and every animation; the sound's repeat and the shutdown go on.
  void StopShow() {
    for (Timer* t : Show(*this)) t->SetEnabled(false);
  }
  void DisableAll() {
    shutdown.SetEnabled(false);
    StopShow();
    midiRepeat.SetEnabled(false);
  }
  // True while one of them is inside its handler (a cycle or an animation step).
  bool AnyRunning() const {
    if (shutdown.running() || midiRepeat.running()) return true;
    for (const Timer* t : Show(*this))
      if (t->running()) return true;
    return false;
  }

 private:
  template <class Self>
  static auto Show(Self& w) -> std::array<decltype(&w.slideshow), 7> {
    return std::array{&w.slideshow,     &w.floatTick, &w.flyingTick, &w.cornerZoomIn,
                      &w.cornerZoomOut, &w.zoomIn,    &w.zoomOut};
  }
};

}  // namespace bf

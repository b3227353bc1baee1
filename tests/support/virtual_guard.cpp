#include "support/virtual_guard.h"

namespace bf::test {

VirtualSlideshow::VirtualSlideshow(VirtualPump& pump)
    : pump_(pump), beat_(pump.timers(), "VirtualSlideshowBeat", 1000) {
  beat_.handler = [this] {
    if (running_ && beating_) Note(NoteOf(SlideshowNote::Kind::Alive));
  };
}

bool VirtualSlideshow::Start(uint32_t window, int16_t firstPosition) {
  starts.push_back({window, firstPosition, monitor, monitors});
  if (refuseStarts) return false;
  running_ = beating_ = true;
  ++generation_;
  beat_.SetEnabled(true);
  return true;
}

void VirtualSlideshow::Kill() {
  ++kills;
  Die({.signalled = true, .code = 9});
}

void VirtualSlideshow::End() {
  ++ends;
  running_ = beating_ = false;
  ++generation_;
  beat_.SetEnabled(false);
}

void VirtualSlideshow::Note(SlideshowNote note) {
  if (running_ && onNote) onNote(note);
}

void VirtualSlideshow::Die(SlideshowProcess::Exit how) {
  if (!running_) return;
  running_ = beating_ = false;
  beat_.SetEnabled(false);
  pump_.Post([this, how, g = generation_] {
    if (g == generation_ && onExit) onExit(how);
  });
}

}  // namespace bf::test

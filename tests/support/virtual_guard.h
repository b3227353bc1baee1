// The guard's host parts on the virtual host: a lock screen whose covers a test can
// see, push input into and have destroyed, and a slideshow process that beats once a
// second until the test makes it die, hang, halt or speak. Exits come from the event
// loop, as the real host hears them after the child is reaped.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lock/guarded_run.h"
#include "support/virtual_host.h"

namespace bf::test {

class VirtualLockScreen : public LockScreen {
 public:
  void Cover() override { covered = true; }
  void Uncover() override { covered = false; }
  uint32_t SlideshowParent() override { return parent; }
  std::optional<PointerAt> Pointer() override { return pointer; }
  std::vector<LockMonitor> Monitors() override {
    std::vector<LockMonitor> all{{parent, 0, 0}};
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }
  // Monitors beside the primary come or go.
  void SetOthers(std::vector<LockMonitor> now) {
    others = std::move(now);
    if (onMonitorsChanged) onMonitorsChanged();
  }

  // The user, over the covers (device pixels of the slideshow's window).
  void Move(double x, double y) {
    pointer = PointerAt{x, y};
    if (onMove) onMove(x, y);
  }
  void Click() { if (onClick) onClick(); }
  // typed: what the key types (empty: Shift, F1 and the like).
  void Key(const std::string& typed = {}) { if (onKey) onKey(CoverKey{typed, false}); }
  void Enter() { if (onKey) onKey(CoverKey{"", true}); }
  void Wheel() { if (onWheel) onWheel(); }
  // Another client destroys the cover the slideshow draws in: a new one stands.
  void DestroyParent() {
    ++parent;
    if (onParentReplaced) onParentReplaced();
  }

  bool covered = false;
  uint32_t parent = 0x400001;
  std::vector<LockMonitor> others;  // beside the primary, in the server's order
  std::optional<PointerAt> pointer;
};

class VirtualSlideshow : public SlideshowProcess {
 public:
  explicit VirtualSlideshow(VirtualPump& pump);
  bool Start(uint32_t window, int16_t firstPosition) override;
  bool Running() const override { return running_; }
  void Send(const SlideshowNote& note) override { sent.push_back(note.kind); }
  void Kill() override;
  void End() override;

  // The slideshow, as the test makes it behave.
  void Note(SlideshowNote note);
  void Die(SlideshowProcess::Exit how);  // heard from the event loop
  void Hang() { beating_ = false; }

  struct StartCall {
    uint32_t window;
    int16_t first;
    int monitor = 0, monitors = 1;
  };
  std::vector<StartCall> starts;
  std::vector<SlideshowNote::Kind> sent;
  int kills = 0, ends = 0;
  bool refuseStarts = false;  // no process can be started

 private:
  VirtualPump& pump_;
  bool running_ = false, beating_ = false;
  int generation_ = 0;  // a posted exit belongs to one child
  Timer beat_;
};

}  // namespace bf::test

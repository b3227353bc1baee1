// What the guard of a protected run is given by its host: the screen it holds
// (LockScreen: black covers over every monitor, which no window manager manages and
// nobody else may take away) and the slideshow as a child process (SlideshowProcess).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/slideshow_notes.h"

namespace bf {

struct PointerAt {
  double x = 0, y = 0;
};

// A key pressed over the covers: the printable text it types (UTF-8; empty for
// Shift, F1 and the like), or that it is Enter.
struct CoverKey {
  std::string text;
  bool enter = false;
};

// A monitor a slideshow shows on: the window it draws in (inside the monitor's cover)
// and the monitor's top left corner in device pixels of SlideshowParent().
struct LockMonitor {
  uint32_t window = 0;
  double x = 0, y = 0;
};

class LockScreen {
 public:
  virtual ~LockScreen() = default;
  // Puts the covers up; they stay, put back whenever another client takes one
  // away, until Uncover.
  virtual void Cover() = 0;
  virtual void Uncover() = 0;
  // The window the slideshow draws in (inside the cover of the primary monitor).
  virtual uint32_t SlideshowParent() = 0;
  // The pointer in device pixels of that window, when it can be told.
  virtual std::optional<PointerAt> Pointer() = 0;
  // Every monitor, the primary first (drawn in SlideshowParent()), the others in the
  // order the server lists them; a screen that tells none apart has the primary only.
  virtual std::vector<LockMonitor> Monitors() { return {{SlideshowParent(), 0, 0}}; }

  // Input over any cover, pointer positions in device pixels of SlideshowParent().
  std::function<void(double x, double y)> onMove;
  std::function<void()> onClick;
  // A turn of the mouse wheel (or a tilt), which is no click.
  std::function<void()> onWheel;
  std::function<void(const CoverKey& key)> onKey;
  // Another client destroyed the slideshow's window with its cover: a new one
  // stands, and the slideshow drawing in the old one draws nowhere.
  std::function<void()> onParentReplaced;
  // A monitor came or went, or the window of one other than the primary was made anew.
  std::function<void()> onMonitorsChanged;
};

class SlideshowProcess {
 public:
  struct Exit {
    bool signalled = false;
    int code = 0;  // the exit status, or the signal's number
  };
  virtual ~SlideshowProcess() = default;
  // Starts it drawing in the window, at the catalogue position; false when no
  // process could be started.
  virtual bool Start(uint32_t window, int16_t firstPosition) = 0;
  virtual bool Running() const = 0;
  virtual void Send(const SlideshowNote& note) = 0;
  // SIGKILL, for one that hangs; onExit follows.
  virtual void Kill() = 0;
  // The orderly end: asked to end, killed if it lingers, reaped before this
  // returns; no onExit.
  virtual void End() = 0;

  std::function<void(const SlideshowNote&)> onNote;
  std::function<void(Exit)> onExit;
  // The monitor it shows on (0: the primary, which alone plays the sound), of how
  // many; set before Start.
  int monitor = 0, monitors = 1;
};

}  // namespace bf

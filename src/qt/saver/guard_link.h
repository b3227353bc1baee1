// The slideshow's end of its link to the guard of a protected run: the notes the
// guard's rules need (where Picture2 shows, when it is about to move, the catalogue's
// position), a sign of life at least once a second while the event loop turns, the
// run's messages, which the guard shows (the slideshow waits for each to be
// answered, as it would for its own box), and a show that a failure stopped. When the
// guard is gone, so is the reason to run: onGuardGone.
#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "formats/slideshow_notes.h"
#include "platform/lock_handover.h"
#include "platform/platform.h"
#include "platform/geometry.h"

class QSocketNotifier;

namespace bf::qt {

class GuardLink : public GuardReports, public Messages {
 public:
  // fd: the socket the guard passed; firstPosition: where the catalogue starts.
  GuardLink(int fd, int16_t firstPosition);
  ~GuardLink() override;
  GuardLink(const GuardLink&) = delete;
  GuardLink& operator=(const GuardLink&) = delete;

  int16_t FirstPosition() override { return first_; }
  int Monitor() override { return monitor_; }
  int Monitors() override { return monitors_; }
  // Which monitor it shows on, of how many (none said: the primary of one).
  void SetMonitor(int monitor, int monitors) {
    monitor_ = monitor;
    monitors_ = monitors;
  }
  void Position(int16_t next) override;
  void PictureMoving() override;
  MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                 MsgIcon icon) override;

  void Picture(const Rect& picture, bool visible);
  // At most one note a second between the others.
  void Beat();
  void Halt();
  bool GuardGone() const { return gone_; }
  std::function<void()> onGuardGone;

 private:
  void Write(const SlideshowNote& note);
  void OnReadable();
  void Lost();

  int fd_;
  int16_t first_;
  int monitor_ = 0, monitors_ = 1;
  NoteLines lines_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer beat_;  // the sign of life while the loop waits
  QElapsedTimer sinceNote_;
  int answers_ = 0;
  bool gone_ = false;
};

}  // namespace bf::qt

// The slideshow of a protected run as a child process of the guard: the program
// itself, started without a shell with the host-window switch naming the guard's
// cover, its end of a socket for the notes, and the catalogue position to start at.
// It starts with the signals at their defaults whatever the guard ignores, and is
// reaped when it ends (a SIGCHLD turned into a call on the event thread); what ended
// it goes to standard error. Its notes are read a bounded amount at each wake of the
// event loop; a line longer than any note, or more bytes in a second than a slideshow
// sends, gets it killed, its exit told as any other.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "lock/guarded_run.h"

class QSocketNotifier;

namespace bf::qt {

class ChildSlideshow : public SlideshowProcess {
 public:
  explicit ChildSlideshow(std::string program);
  ~ChildSlideshow() override;
  ChildSlideshow(const ChildSlideshow&) = delete;
  ChildSlideshow& operator=(const ChildSlideshow&) = delete;

  bool Start(uint32_t window, int16_t firstPosition) override;
  bool Running() const override { return pid_ > 0; }
  void Send(const SlideshowNote& note) override;
  void Kill() override;
  void End() override;

  // A child now running (the first started of those running), or 0; safe to read
  // from a signal handler or at a terminate handler, as the two below are.
  static pid_t Current();
  static bool IsChild(pid_t pid);
  static void KillAll();

 private:
  void OnReadable();
  void Reap();
  void CloseSocket();
  // It broke the protocol or flooded the channel: killed, as a hung one is.
  void Violated(const char* how);

  std::string program_;
  pid_t pid_ = 0;
  int fd_ = -1;
  NoteLines lines_;
  FloodMeter sent_{kNoteWindowMs, kNoteBytesPerWindow};  // bytes
  uint64_t channel_ = 0;  // one more each time a socket closes
  std::unique_ptr<QSocketNotifier> notes_;
};

}  // namespace bf::qt

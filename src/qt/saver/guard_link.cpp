#include "qt/saver/guard_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <cerrno>

namespace bf::qt {

namespace {

constexpr int kBeatMs = 1000;
constexpr int kBeatAtMostMs = 500;
using K = SlideshowNote::Kind;

}  // namespace

GuardLink::GuardLink(int fd, int16_t firstPosition) : fd_(fd), first_(firstPosition) {
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  beat_.setInterval(kBeatMs);
  QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
  beat_.start();
  sinceNote_.start();
  Write(NoteOf(K::Alive));
}

GuardLink::~GuardLink() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void GuardLink::Position(int16_t next) {
  SlideshowNote n = NoteOf(K::Position);
  n.position = next;
  Write(n);
}

void GuardLink::PictureMoving() { Write(NoteOf(K::Moving)); }

void GuardLink::Picture(const Rect& r, bool visible) {
  SlideshowNote n = NoteOf(K::Picture);
  n.x = r.x, n.y = r.y, n.w = r.w, n.h = r.h, n.visible = visible;
  Write(n);
}

void GuardLink::Beat() {
  if (sinceNote_.elapsed() >= kBeatAtMostMs) Write(NoteOf(K::Alive));
}

void GuardLink::Halt() { Write(NoteOf(K::Halt)); }

MsgAnswer GuardLink::Show(const std::string& text, const std::string&, MsgButtons, MsgIcon) {
  // A run's messages have only their OK: the guard shows the text, and the run goes
  // on once the user has answered, as it would after its own box.
  SlideshowNote n = NoteOf(K::Message);
  n.text = text;
  const int before = answers_;
  Write(n);
  QEventLoop loop;
  while (answers_ == before && !gone_) {
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return MsgAnswer::Ok;
}

void GuardLink::Write(const SlideshowNote& note) {
  if (gone_) return;
  const std::string line = EncodeNote(note);
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Lost();
    sent += size_t(n);
  }
  sinceNote_.restart();
}

void GuardLink::OnReadable() {
  char buf[512];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return Lost();
  lines_.Feed(buf, size_t(n));
  while (auto line = lines_.Next())
    if (const auto note = DecodeNote(*line); note && note->kind == K::Answered) ++answers_;
}

void GuardLink::Lost() {
  if (gone_) return;
  gone_ = true;
  beat_.stop();
  if (notifier_) notifier_->setEnabled(false);
  if (onGuardGone) onGuardGone();
}

}  // namespace bf::qt

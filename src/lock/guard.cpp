#include "lock/guard.h"

namespace bf {

namespace {

constexpr int32_t kSilenceCheckMs = 500;
// A new slideshow once the old one's window is gone; a failed start waits longer
// (the system may be short of processes for a moment).
constexpr int32_t kRestartMs = 50;
constexpr int32_t kRestartAfterFailedStartMs = 1000;
// Messages waiting beyond these are answered unseen: a slideshow gone wrong must not
// bury the password under boxes.
constexpr size_t kMessagesWaiting = 8;

using K = SlideshowNote::Kind;

bool Over(const Rect& r, double x, double y) {
  return x >= r.x && y >= r.y && x < r.Right() && y < r.Bottom();
}

}  // namespace

Guard::Guard(Platform& platform, RunState& run, const DataRecord& data, std::string settingsDir,
             LockScreen& screen, SlideshowProcess& slideshow)
    : p_(platform), run_(run), settingsDir_(std::move(settingsDir)), screen_(screen),
      slideshow_(slideshow), check_(platform, run, data),
      // The guard runs no transition: a retry of the grab may come at any time.
      activity_(platform, dialogs_, data, run, pictureMoved_, nullptr),
      silence_(platform.pump.timers(), "SlideshowSilence", kSilenceCheckMs),
      restart_(platform.pump.timers(), "SlideshowRestart", kRestartMs) {
  screen_.onMove = [this](double x, double y) { OnMove(x, y); };
  screen_.onClick = [this] { activity_.RequestExit(); };
  screen_.onKey = [this] { activity_.RequestExit(); };
  screen_.onParentReplaced = [this] { OnParentReplaced(); };
  slideshow_.onNote = [this](const SlideshowNote& n) { OnNote(n); };
  slideshow_.onExit = [this](SlideshowProcess::Exit e) { OnExit(e); };
  silence_.handler = [this] { OnSilenceCheck(); };
  restart_.handler = [this] {
    restart_.SetEnabled(false);
    StartSlideshow();
  };
}

Guard::~Guard() {
  screen_.onMove = nullptr;
  screen_.onClick = screen_.onKey = screen_.onParentReplaced = nullptr;
  slideshow_.onNote = nullptr;
  slideshow_.onExit = nullptr;
}

void Guard::Start() {
  screen_.Cover();
  SetKeyBlocker(p_, settingsDir_, true);
  blocked_ = true;
  // The covers hold whether or not another program has the keyboard now: only the
  // password ends the run, and the grab is taken as soon as it is free.
  activity_.HoldWithoutGrab();
  activity_.ProtectInput();
  savedCursor_ = HideCursorForRun(p_.desktop);
  if (!run_.ExitRequested) StartSlideshow();
}

bool Guard::Finished() {
  if (show_ == Show::Over) return true;
  if (!run_.ExitRequested) return false;
  // Only the password or the host's termination ends it.
  if (!run_.EndAllowed && activity_.Protected()) {
    run_.ExitRequested = false;
    return false;
  }
  End();
  return true;
}

void Guard::Terminate() {
  run_.EndAllowed = true;
  run_.ExitRequested = true;
}

void Guard::OnMove(double x, double y) {
  const Rect& pic = picture_.area;
  if (picture_.visible && Over(pic, x, y)) {
    activity_.OnPointerMove(InputTarget::Picture2, x - pic.x, y - pic.y);
    return;
  }
  const ScreenInfo s = p_.desktop.Screen();
  activity_.OnPointerMove(InputTarget::Form1, x * s.twipsPerPixelX, y * s.twipsPerPixelY);
}

void Guard::OnNote(const SlideshowNote& n) {
  if (show_ == Show::Over) return;
  lastSign_ = p_.clock.NowMs();
  switch (n.kind) {
    case K::Alive:
    case K::Answered: break;
    case K::Position: position_ = int16_t(n.position); break;
    case K::Moving: pictureMoved_ = true; break;
    case K::Picture: OnPicture(n); break;
    case K::Halt:
      // A failure stopped the show, and its message was shown: the screen stays
      // black, as a one-process run's would, and the same failure is not met again.
      silence_.SetEnabled(false);
      show_ = Show::Halted;
      slideshow_.End();
      picture_ = {};
      break;
    case K::Message:
      if (messages_.size() >= kMessagesWaiting) {
        slideshow_.Send(NoteOf(K::Answered));
        break;
      }
      messages_.push_back(n.text);
      ShowMessages();
      break;
  }
}

void Guard::OnPicture(const SlideshowNote& n) {
  const Rect area{n.x, n.y, n.w, n.h};
  const bool moved = n.visible && (!picture_.visible || area != picture_.area);
  picture_ = {area, n.visible};
  if (!moved) return;
  // X reports no movement when a window moves under a still pointer; the window
  // system the rules were made for does, and they take that report as a new start.
  const auto at = screen_.Pointer();
  if (at && Over(area, at->x, at->y))
    activity_.OnPointerMove(InputTarget::Picture2, at->x - area.x, at->y - area.y);
}

void Guard::ShowMessages() {
  // One box at a time: a note that comes while one is open waits its turn.
  if (showingMessage_) return;
  showingMessage_ = true;
  while (!messages_.empty() && show_ != Show::Over) {
    const std::string text = messages_.front();
    messages_.pop_front();
    p_.messages.Show(text);
    if (slideshow_.Running()) slideshow_.Send(NoteOf(K::Answered));
  }
  showingMessage_ = false;
}

void Guard::OnExit(SlideshowProcess::Exit) {
  // However it went (a signal, a status), it went without being asked.
  picture_ = {};
  if (show_ == Show::Over) return;
  if (replacing_) {
    replacing_ = false;
    StartSlideshow();
    return;
  }
  if (show_ == Show::Halted) return;
  Died(kRestartMs);
}

void Guard::Died(int32_t restartMs) {
  const int64_t now = p_.clock.NowMs();
  deaths_.push_back(now);
  while (!deaths_.empty() && now - deaths_.front() >= kDeathWindowMs) deaths_.pop_front();
  if (int(deaths_.size()) >= kDeathsThatStopRestarts) {
    silence_.SetEnabled(false);
    show_ = Show::GaveUp;
    return;
  }
  show_ = Show::Starting;
  restart_.SetInterval(restartMs);
  restart_.SetEnabled(true);
}

void Guard::OnParentReplaced() {
  if (show_ != Show::Running || !slideshow_.Running()) return;
  replacing_ = true;
  slideshow_.Kill();
}

void Guard::StartSlideshow() {
  if (show_ == Show::Over || show_ == Show::Halted || run_.ExitRequested) return;
  picture_ = {};
  lastSign_ = p_.clock.NowMs();
  if (!slideshow_.Start(screen_.SlideshowParent(), position_)) {
    Died(kRestartAfterFailedStartMs);
    return;
  }
  show_ = Show::Running;
  silence_.SetEnabled(true);
}

void Guard::OnSilenceCheck() {
  if (show_ != Show::Running || !slideshow_.Running()) return;
  if (p_.clock.NowMs() - lastSign_ <= kSlideshowSilenceMs) return;
  // Stopped or stuck: it is replaced (its exit counts as a death).
  lastSign_ = p_.clock.NowMs();
  slideshow_.Kill();
}

void Guard::End() {
  show_ = Show::Over;
  silence_.SetEnabled(false);
  restart_.SetEnabled(false);
  activity_.StopGrabRetry();
  slideshow_.End();
  check_.Close();
  p_.desktop.SetInputGrab(false);
  RestoreCursorCount(p_.desktop, savedCursor_);
  if (blocked_) SetKeyBlocker(p_, settingsDir_, false);
  screen_.Uncover();
}

}  // namespace bf

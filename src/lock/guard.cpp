#include "lock/guard.h"

#include <cstdio>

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
             LockScreen& screen, SlideshowProcess& slideshow, LoginCheck* login)
    : p_(platform), run_(run), settingsDir_(std::move(settingsDir)), screen_(screen),
      slideshow_(slideshow), check_(platform, run, data, login),
      // The guard runs no transition: a retry of the grab may come at any time.
      activity_(platform, dialogs_, data, run, pictureMoved_, nullptr),
      silence_(platform.pump.timers(), "SlideshowSilence", kSilenceCheckMs),
      restart_(platform.pump.timers(), "SlideshowRestart", kRestartMs),
      messageDue_(platform.pump.timers(), "SlideshowMessage", kMessageSettleMs) {
  screen_.onMove = [this](double x, double y) { OnMove(x, y); };
  screen_.onClick = [this] { activity_.RequestExit(); };
  screen_.onWheel = [this] { activity_.OnWheel(); };
  screen_.onKey = [this](const CoverKey& key) {
    const bool open = check_.IsOpen();
    activity_.RequestExit();
    // The key that woke the check is the password's first character; Enter that
    // came before the check held the keyboard presses its OK.
    check_.TypeAhead(key.text, open && key.enter);
  };
  screen_.onParentReplaced = [this] { OnParentReplaced(); };
  slideshow_.onNote = [this](const SlideshowNote& n) { OnNote(n); };
  slideshow_.onExit = [this](SlideshowProcess::Exit e) { OnExit(e); };
  silence_.handler = [this] { OnSilenceCheck(); };
  restart_.handler = [this] {
    restart_.SetEnabled(false);
    StartSlideshow();
  };
  messageDue_.handler = [this] {
    messageDue_.SetEnabled(false);
    ShowMessages();
  };
}

Guard::~Guard() {
  screen_.onMove = nullptr;
  screen_.onClick = screen_.onWheel = screen_.onParentReplaced = nullptr;
  screen_.onKey = nullptr;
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
  if (flooding_) {
    // Its kill is on the way: what it still says counts for nothing, but a message
    // gets its answer, as every message does.
    if (n.kind == K::Message) slideshow_.Send(NoteOf(K::Answered));
    return;
  }
  if (notesSent_.Add(p_.clock.NowMs()))
    return Flooded("more notes in a second than any slideshow sends", n.kind == K::Message);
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
    case K::Message: OnMessage(n.text); break;
  }
}

void Guard::OnMessage(const std::string& text) {
  ++unanswered_;
  if (unanswered_ > kMessagesUnanswered) return Flooded("a message before the last was answered", true);
  if (messagesSent_.Add(p_.clock.NowMs()))
    return Flooded("more messages in a minute than a user answers", true);
  if (messages_.size() >= kMessagesWaiting) {
    --unanswered_;
    slideshow_.Send(NoteOf(K::Answered));
    return;
  }
  messages_.push_back({text, generation_, p_.clock.NowMs() + kMessageSettleMs});
  if (!showingMessage_ && !messageDue_.enabled()) messageDue_.SetEnabled(true);
}

void Guard::Flooded(const char* how, bool byMessage) {
  std::fprintf(stderr, "brightfolio-guard: the slideshow sent %s; it is replaced\n", how);
  flooding_ = true;
  // None of its waiting messages shows; each is answered, the one just come included
  // (a box already open gets its answer when it closes).
  for (auto it = messages_.begin(); it != messages_.end();)
    if (it->slideshow == generation_) {
      slideshow_.Send(NoteOf(K::Answered));
      it = messages_.erase(it);
    } else {
      ++it;
    }
  if (byMessage) slideshow_.Send(NoteOf(K::Answered));
  unanswered_ = 0;
  // The kill comes from the event loop (a box's too), not from inside the channel's
  // reading that told the flood.
  p_.pump.Post([this, alive = std::weak_ptr<bool>(alive_), g = generation_] {
    if (alive.lock() && flooding_ && g == generation_ && slideshow_.Running()) slideshow_.Kill();
  });
}

void Guard::OnPicture(const SlideshowNote& n) {
  const Rect area{n.x, n.y, n.w, n.h};
  const bool moved = n.visible && (!picture_.visible || area != picture_.area);
  picture_ = {area, n.visible};
  // Placed anew where it stood (a picture of the same size): the slideshow says so
  // after the note that it moves.
  const bool placed = moved || (n.visible && pictureMoved_);
  const bool start = !pointerTaken_;
  if (!placed && !start) return;
  // The rules take the first report of the run, and the first over a picture after
  // each placing, as a start, since the pointer's place is new without the user. X
  // sends none when the covers appear or a picture is placed under a still pointer,
  // so one is made here: else the user's own first movement would be taken as that
  // start and ignored.
  const auto at = screen_.Pointer();
  if (!at) return;
  pointerTaken_ = true;
  if (n.visible && Over(area, at->x, at->y))
    activity_.OnPointerMove(InputTarget::Picture2, at->x - area.x, at->y - area.y);
  else if (start)
    OnMove(at->x, at->y);
}

void Guard::ShowMessages() {
  // One box at a time: a note that comes while one is open waits its turn.
  if (showingMessage_) return;
  showingMessage_ = true;
  while (!messages_.empty() && show_ != Show::Over) {
    // The password check comes first: no box takes its keys.
    const int64_t wait = messages_.front().due - p_.clock.NowMs();
    if (check_.IsOpen() || wait > 0) {
      messageDue_.SetInterval(int32_t(check_.IsOpen() ? kMessageSettleMs : wait));
      messageDue_.SetEnabled(true);
      break;
    }
    const Waiting m = messages_.front();
    messages_.pop_front();
    p_.messages.Show(m.text);
    // Its answer goes to the slideshow that asked, if that one is still there.
    if (m.slideshow == generation_ && slideshow_.Running()) {
      if (unanswered_ > 0) --unanswered_;
      slideshow_.Send(NoteOf(K::Answered));
    }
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
  ++generation_;
  unanswered_ = 0;
  flooding_ = false;
  notesSent_.Reset();
  messagesSent_.Reset();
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
  messageDue_.SetEnabled(false);
  activity_.StopGrabRetry();
  slideshow_.End();
  check_.Close();
  p_.desktop.SetInputGrab(false);
  RestoreCursorCount(p_.desktop, savedCursor_);
  if (blocked_) SetKeyBlocker(p_, settingsDir_, false);
  screen_.Uncover();
}

}  // namespace bf

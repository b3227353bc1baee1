#include "lock/guard.h"

#include <algorithm>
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
             LockScreen& screen, SlideshowProcess& slideshow, MakeSlideshow more, LoginCheck* login)
    : p_(platform), run_(run), settingsDir_(std::move(settingsDir)), screen_(screen),
      more_(std::move(more)), protected_(data.PassProt == 1), check_(platform, run, data, login),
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
  screen_.onMonitorsChanged = [this] { OnMonitorsChanged(); };
  AddSlot(slideshow, nullptr, LockMonitor{});
  silence_.handler = [this] { OnSilenceCheck(); };
  restart_.handler = [this] {
    restart_.SetEnabled(false);
    const int64_t now = p_.clock.NowMs();
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = *slots_[i];
      if (s.restartAt >= 0 && s.restartAt <= now) {
        s.restartAt = -1;
        StartSlideshow(s);
      }
    }
    ScheduleRestarts();
  };
  messageDue_.handler = [this] {
    messageDue_.SetEnabled(false);
    ShowMessages();
  };
}

Guard::~Guard() {
  screen_.onMove = nullptr;
  screen_.onClick = screen_.onWheel = screen_.onParentReplaced = screen_.onMonitorsChanged = nullptr;
  screen_.onKey = nullptr;
  for (auto& s : slots_) {
    s->process->onNote = nullptr;
    s->process->onExit = nullptr;
  }
}

Guard::Slot& Guard::AddSlot(SlideshowProcess& process, std::unique_ptr<SlideshowProcess> owned,
                            const LockMonitor& m) {
  auto s = std::make_unique<Slot>();
  s->process = &process;
  s->owned = std::move(owned);
  s->monitor = m;
  s->id = ++nextId_;
  slots_.push_back(std::move(s));
  Wire(*slots_.back());
  return *slots_.back();
}

void Guard::Wire(Slot& s) {
  const int id = s.id;
  s.process->onNote = [this, id](const SlideshowNote& n) {
    if (Slot* slot = FindSlot(id)) OnNote(*slot, n);
  };
  s.process->onExit = [this, id](SlideshowProcess::Exit e) {
    if (Slot* slot = FindSlot(id)) OnExit(*slot, e);
  };
}

Guard::Slot* Guard::FindSlot(int id) {
  for (auto& s : slots_)
    if (s->id == id) return s.get();
  return nullptr;
}

void Guard::Start() {
  screen_.Cover();
  // An unprotected run (several monitors) blocks no keys, as in one process.
  if (protected_) {
    SetKeyBlocker(p_, settingsDir_, true);
    blocked_ = true;
  }
  // The covers hold whether or not another program has the keyboard now: only the
  // password ends the run, and the grab is taken as soon as it is free.
  activity_.HoldWithoutGrab();
  activity_.ProtectInput();
  // Unprotected, the input is held all the same: it comes to the covers (and ends the
  // run), not to a program under them.
  if (!protected_) p_.desktop.SetInputGrab(true);
  savedCursor_ = HideCursorForRun(p_.desktop);
  if (run_.ExitRequested) return;
  // Where the pointer rests is where it starts from: the first movement counts.
  if (const auto at = screen_.Pointer()) OnMove(at->x, at->y);
  OnMonitorsChanged();
}

bool Guard::Finished() {
  if (over_) return true;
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
  for (auto& s : slots_) {
    const Picture& pic = s->picture;
    const double left = s->monitor.x + pic.area.x, top = s->monitor.y + pic.area.y;
    if (pic.visible && x >= left && y >= top && x < left + pic.area.w && y < top + pic.area.h) {
      OverPicture(*s, x - left, y - top);
      return;
    }
  }
  const ScreenInfo s = p_.desktop.Screen();
  activity_.OnPointerMove(InputTarget::Form1, x * s.twipsPerPixelX, y * s.twipsPerPixelY);
}

void Guard::OverPicture(Slot& s, double x, double y) {
  // Only this monitor's picture moving makes the pointer's place in it change without
  // the user: the rules see that monitor's PictureMoved.
  pictureMoved_ = s.pictureMoved;
  activity_.OnPointerMove(InputTarget::Picture2, x, y);
  s.pictureMoved = pictureMoved_;
}

void Guard::OnNote(Slot& s, const SlideshowNote& n) {
  if (over_) return;
  if (s.flooding) {
    // Its kill is on the way: what it still says counts for nothing, but a message
    // gets its answer, as every message does.
    if (n.kind == K::Message) s.process->Send(NoteOf(K::Answered));
    return;
  }
  if (s.notesSent.Add(p_.clock.NowMs()))
    return Flooded(s, "more notes in a second than any slideshow sends", n.kind == K::Message);
  s.lastSign = p_.clock.NowMs();
  switch (n.kind) {
    case K::Alive:
    case K::Answered: break;
    case K::Position: s.position = int16_t(n.position); break;
    case K::Moving: s.pictureMoved = true; break;
    case K::Picture: OnPicture(s, n); break;
    case K::Halt:
      // A failure stopped the show, and its message was shown: the monitor stays
      // black, as a one-process run's would, and the same failure is not met again.
      s.show = Show::Halted;
      s.process->End();
      s.picture = {};
      // Unprotected, the run ends there once its message was seen, as it does in one
      // process.
      if (!protected_) EndOpenRun();
      break;
    case K::Message: OnMessage(s, n.text); break;
  }
}

void Guard::OnMessage(Slot& s, const std::string& text) {
  ++s.unanswered;
  if (s.unanswered > kMessagesUnanswered) return Flooded(s, "a message before the last was answered", true);
  if (s.messagesSent.Add(p_.clock.NowMs()))
    return Flooded(s, "more messages in a minute than a user answers", true);
  // The same failure met on several monitors is said once (one slideshow's own
  // repeats count as they always do).
  const bool said = (text == showing_ && showingSlot_ != s.id) ||
                    std::any_of(messages_.begin(), messages_.end(),
                                [&](const Waiting& w) { return w.text == text && w.slot != s.id; });
  if (messages_.size() >= kMessagesWaiting || said) {
    --s.unanswered;
    s.process->Send(NoteOf(K::Answered));
    return;
  }
  messages_.push_back({text, s.id, s.generation, p_.clock.NowMs() + kMessageSettleMs});
  if (!showingMessage_ && !messageDue_.enabled()) messageDue_.SetEnabled(true);
}

void Guard::Flooded(Slot& s, const char* how, bool byMessage) {
  std::fprintf(stderr, "brightfolio-guard: the slideshow sent %s; it is replaced\n", how);
  s.flooding = true;
  // None of its waiting messages shows; each is answered, the one just come included
  // (a box already open gets its answer when it closes).
  for (auto it = messages_.begin(); it != messages_.end();)
    if (it->slot == s.id && it->generation == s.generation) {
      s.process->Send(NoteOf(K::Answered));
      it = messages_.erase(it);
    } else {
      ++it;
    }
  if (byMessage) s.process->Send(NoteOf(K::Answered));
  s.unanswered = 0;
  // The kill comes from the event loop (a box's too), not from inside the channel's
  // reading that told the flood.
  p_.pump.Post([this, alive = std::weak_ptr<bool>(alive_), id = s.id, g = s.generation] {
    if (!alive.lock()) return;
    Slot* slot = FindSlot(id);
    if (slot && slot->flooding && g == slot->generation && slot->process->Running()) slot->process->Kill();
  });
}

void Guard::OnPicture(Slot& s, const SlideshowNote& n) {
  const Rect area{n.x, n.y, n.w, n.h};
  const bool moved = n.visible && (!s.picture.visible || area != s.picture.area);
  s.picture = {area, n.visible};
  // Placed anew where it stood (a picture of the same size): the slideshow says so
  // after the note that it moves.
  const bool placed = moved || (n.visible && s.pictureMoved);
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
  const double x = at->x - s.monitor.x, y = at->y - s.monitor.y;
  if (n.visible && Over(area, x, y)) {
    OverPicture(s, x - area.x, y - area.y);
  } else if (start) {
    OnMove(at->x, at->y);
  }
}

void Guard::ShowMessages() {
  // One box at a time: a note that comes while one is open waits its turn.
  if (showingMessage_) return;
  showingMessage_ = true;
  while (!messages_.empty() && !over_) {
    // The password check comes first: no box takes its keys.
    const int64_t wait = messages_.front().due - p_.clock.NowMs();
    if (check_.IsOpen() || wait > 0) {
      messageDue_.SetInterval(int32_t(check_.IsOpen() ? kMessageSettleMs : wait));
      messageDue_.SetEnabled(true);
      break;
    }
    const Waiting m = messages_.front();
    messages_.pop_front();
    showing_ = m.text;
    showingSlot_ = m.slot;
    p_.messages.Show(m.text);
    showing_.clear();
    showingSlot_ = 0;
    // Its answer goes to the slideshow that asked, if that one is still there.
    Slot* s = FindSlot(m.slot);
    if (s && m.generation == s->generation && s->process->Running()) {
      if (s->unanswered > 0) --s->unanswered;
      s->process->Send(NoteOf(K::Answered));
    }
  }
  showingMessage_ = false;
  if (endAfterMessages_ && messages_.empty()) run_.ExitRequested = true;
}

void Guard::OnExit(Slot& s, SlideshowProcess::Exit exit) {
  // However it went (a signal, a status), it went without being asked.
  s.picture = {};
  if (over_) return;
  // Unprotected, one that closed by itself (nothing to show) ends the run, as one
  // process's would; a crash is replaced as in a protected run.
  if (!protected_ && !exit.signalled && exit.code == 0 && !s.replacing) {
    // Its monitor went (the cover with it): the others go on.
    const std::vector<LockMonitor> now = screen_.Monitors();
    if (&s != slots_.front().get() &&
        std::none_of(now.begin(), now.end(), [&](const LockMonitor& m) { return m.window == s.monitor.window; })) {
      p_.pump.Post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) OnMonitorsChanged();
      });
      return;
    }
    EndOpenRun();
    return;
  }
  if (s.replacing) {
    s.replacing = false;
    StartSlideshow(s);
    return;
  }
  if (s.show == Show::Halted) return;
  Died(s, kRestartMs);
}

void Guard::EndOpenRun() {
  // After what was said is shown.
  if (messages_.empty() && !showingMessage_) run_.ExitRequested = true;
  else endAfterMessages_ = true;
}

void Guard::Died(Slot& s, int32_t restartMs) {
  const int64_t now = p_.clock.NowMs();
  s.deaths.push_back(now);
  while (!s.deaths.empty() && now - s.deaths.front() >= kDeathWindowMs) s.deaths.pop_front();
  if (int(s.deaths.size()) >= kDeathsThatStopRestarts) {
    s.show = Show::GaveUp;
    return;
  }
  s.show = Show::Starting;
  s.restartAt = now + restartMs;
  ScheduleRestarts();
}

void Guard::ScheduleRestarts() {
  int64_t first = -1;
  for (auto& s : slots_)
    if (s->restartAt >= 0 && (first < 0 || s->restartAt < first)) first = s->restartAt;
  if (first < 0) return;
  restart_.SetInterval(int32_t(std::max<int64_t>(1, first - p_.clock.NowMs())));
  restart_.SetEnabled(true);
}

void Guard::OnParentReplaced() {
  Slot& s = *slots_.front();
  if (s.show != Show::Running || !s.process->Running()) return;
  s.replacing = true;
  s.process->Kill();
}

void Guard::OnMonitorsChanged() {
  if (over_ || run_.ExitRequested) return;
  std::vector<LockMonitor> monitors = screen_.Monitors();
  if (monitors.empty()) monitors.push_back({screen_.SlideshowParent(), 0, 0});
  // The primary's stays whatever comes and goes; without more slideshows the other
  // monitors stay black.
  slots_.front()->monitor = monitors.front();
  if (!more_) monitors.resize(1);
  // A monitor gone (or its window made anew) takes its slideshow with it.
  for (size_t i = 1; i < slots_.size();) {
    Slot& s = *slots_[i];
    const bool there = std::any_of(monitors.begin() + 1, monitors.end(),
                                   [&](const LockMonitor& m) { return m.window == s.monitor.window; });
    if (there) {
      ++i;
      continue;
    }
    s.process->onNote = nullptr;
    s.process->onExit = nullptr;
    s.process->End();
    std::erase_if(messages_, [&](const Waiting& w) { return w.slot == s.id; });
    slots_.erase(slots_.begin() + long(i));
  }
  for (size_t k = 1; k < monitors.size(); ++k) {
    const bool served = std::any_of(slots_.begin() + 1, slots_.end(),
                                    [&](const auto& s) { return s->monitor.window == monitors[k].window; });
    if (served) continue;
    std::unique_ptr<SlideshowProcess> process = more_();
    if (!process) continue;
    SlideshowProcess& ref = *process;
    Slot& s = AddSlot(ref, std::move(process), monitors[k]);
    // Each monitor starts at its own place in the catalogue.
    s.position = int16_t(k);
  }
  for (size_t k = 0; k < slots_.size(); ++k) {
    Slot& s = *slots_[k];
    for (size_t m = 0; m < monitors.size(); ++m)
      if (monitors[m].window == s.monitor.window) s.process->monitor = int(m);
    s.process->monitors = int(monitors.size());
    if (s.show == Show::Starting && !s.process->Running() && s.restartAt < 0) StartSlideshow(s);
  }
  silence_.SetEnabled(true);
}

void Guard::StartSlideshow(Slot& s) {
  if (over_ || s.show == Show::Halted || run_.ExitRequested) return;
  s.picture = {};
  s.lastSign = p_.clock.NowMs();
  ++s.generation;
  s.unanswered = 0;
  s.flooding = false;
  s.notesSent.Reset();
  s.messagesSent.Reset();
  const uint32_t window = &s == slots_.front().get() ? screen_.SlideshowParent() : s.monitor.window;
  if (!s.process->Start(window, s.position)) {
    Died(s, kRestartAfterFailedStartMs);
    return;
  }
  s.show = Show::Running;
  silence_.SetEnabled(true);
}

void Guard::OnSilenceCheck() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = *slots_[i];
    if (s.show != Show::Running || !s.process->Running()) continue;
    if (p_.clock.NowMs() - s.lastSign <= kSlideshowSilenceMs) continue;
    // Stopped or stuck: it is replaced (its exit counts as a death).
    s.lastSign = p_.clock.NowMs();
    s.process->Kill();
  }
  // Nothing left to watch (halted, given up): no wake for nothing.
  if (std::none_of(slots_.begin(), slots_.end(), [](const auto& s) { return s->show == Show::Running; }))
    silence_.SetEnabled(false);
}

void Guard::End() {
  over_ = true;
  for (auto& s : slots_) s->show = Show::Over;
  silence_.SetEnabled(false);
  restart_.SetEnabled(false);
  messageDue_.SetEnabled(false);
  activity_.StopGrabRetry();
  for (auto& s : slots_) s->process->End();
  check_.Close();
  p_.desktop.SetInputGrab(false);
  RestoreCursorCount(p_.desktop, savedCursor_);
  if (blocked_) SetKeyBlocker(p_, settingsDir_, false);
  screen_.Uncover();
}

}  // namespace bf

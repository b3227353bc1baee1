// The guard of a password-protected run: the small process that holds the screen,
// the keyboard and the password while a child process shows the slideshow. It covers
// every monitor, takes the grab (or says it cannot and retries, as a one-process run
// does), hides the pointer, starts and ends the key blocker, keeps the activity rules
// over the covers with Picture2 where the slideshow says it stands, opens the password
// check, and shows the slideshow's messages. Only the right password, or the host's
// termination, ends the run: also while another program holds the keyboard (the
// covers stay, the run says so, and the grab is taken as soon as it is free).
//
// The slideshow may die (a signal, an abort, a non-zero exit, the kernel's memory
// killer) or hang (no note for 5 s: it is killed). The screen stays covered and held
// meanwhile; a new slideshow starts after the last picture the old one took. After
// five deaths within a minute no new one starts and the cover stays black until the
// password. A slideshow that floods the guard (more notes in a second than a real one
// sends, a second message before its first was answered, more messages than a user
// answers) is killed as a hung one is, and its death counts the same; its messages go
// unseen. Its messages wait a moment before they show, so that a flood is told before
// any box of it covers the screen, and wait while the password check is open. A
// slideshow that a failure stopped (nothing to show, a picture it could
// not show: its message was shown) is ended and not started again: the screen stays
// black, as a one-process run's would.
//
// On several monitors each monitor has a slideshow of its own, drawing in its cover
// (the primary's first); each of them lives, dies, halts and is replaced by the rules
// above on its own, the others going on meanwhile. A monitor that comes gets one, a
// monitor that goes takes its slideshow with it.
//
// Own state: each slideshow's state and deaths, its Picture2's place, the messages
// waiting to be shown, the cursor count to give back.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lock/password_check.h"
#include "lock/guarded_run.h"
#include "platform/host.h"
#include "lock/activity_rules.h"
#include "lock/dialog_host.h"
#include "lock/run_state.h"

namespace bf {

// How long a slideshow may stay silent, and how many deaths within what time stop
// the restarts.
inline constexpr int64_t kSlideshowSilenceMs = 5000;
inline constexpr int kDeathsThatStopRestarts = 5;
inline constexpr int64_t kDeathWindowMs = 60000;
// A real slideshow waits for each message's answer before it goes on (one unanswered;
// a second is let pass), and its messages are failures the user answers one by one, a
// few a minute at most.
inline constexpr int kMessagesUnanswered = 2;
inline constexpr uint64_t kMessagesPerWindow = 6;
inline constexpr int64_t kMessageWindowMs = 60000;
inline constexpr int32_t kMessageSettleMs = 250;

class Guard {
 public:
  enum class Show { Starting, Running, Halted, GaveUp, Over };

  using MakeSlideshow = std::function<std::unique_ptr<SlideshowProcess>()>;
  // run: ExitRequested and EndAllowed, shared with the password check. data: the
  // password (PassProt 1). platform.forms must be set. slideshow: the primary
  // monitor's; more: one for each other monitor (none: the others stay black).
  // login: the login password's check, when data.LoginPassword asks for it.
  Guard(Platform& platform, RunState& run, const DataRecord& data, std::string settingsDir,
        LockScreen& screen, SlideshowProcess& slideshow, MakeSlideshow more = nullptr,
        LoginCheck* login = nullptr);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  void Start();
  // True once the run has ended (covers down, grab released, slideshow gone). The
  // host's loop calls it after each wait: a requested end is carried out here.
  bool Finished();
  // SIGTERM, SIGINT: the orderly end, no password.
  void Terminate();

  // For tests: the primary monitor's slideshow.
  Show show() const { return slots_.front()->show; }
  int deaths() const { return int(slots_.front()->deaths.size()); }
  size_t slideshows() const { return slots_.size(); }

 private:
  // A Picture2 as a slideshow last showed it, in device pixels of its window.
  struct Picture {
    Rect area;
    bool visible = false;
  };
  // One monitor's slideshow.
  struct Slot {
    SlideshowProcess* process = nullptr;
    std::unique_ptr<SlideshowProcess> owned;  // all but the primary's
    LockMonitor monitor;
    int id = 0;  // for what is posted and for messages
    Show show = Show::Starting;
    std::deque<int64_t> deaths;  // when, in ms
    int64_t lastSign = 0;
    int64_t restartAt = -1;
    int16_t position = 0;
    bool replacing = false;  // it is killed because its window went
    Picture picture;
    bool pictureMoved = false;  // PictureMoved, for its own picture
    int generation = 0;  // of the process now started
    int unanswered = 0;  // its messages
    FloodMeter notesSent{kNoteWindowMs, kNotesPerWindow};
    FloodMeter messagesSent{kMessageWindowMs, kMessagesPerWindow};
    bool flooding = false;  // it is killed for it
  };
  class CheckHost : public DialogHost {
   public:
    explicit CheckHost(PasswordCheck& c) : check(c) {}
    void OpenOptions() override {}
    bool OptionsLoaded() override { return false; }
    void CloseOptions() override {}
    void OpenPasswordCheck() override { check.Open(); }
    void ClosePasswordCheck() override { check.Close(); }
    PasswordCheck& check;
  };

  void OnMove(double x, double y);
  void OnNote(Slot& s, const SlideshowNote& note);
  void OnPicture(Slot& s, const SlideshowNote& note);
  // The pointer at (x, y) in the picture of slot s.
  void OverPicture(Slot& s, double x, double y);
  void OnMessage(Slot& s, const std::string& text);
  void ShowMessages();
  void Flooded(Slot& s, const char* how, bool byMessage);
  void OnExit(Slot& s, SlideshowProcess::Exit exit);
  void OnParentReplaced();
  void OnMonitorsChanged();
  Slot& AddSlot(SlideshowProcess& process, std::unique_ptr<SlideshowProcess> owned, const LockMonitor& m);
  void Wire(Slot& s);
  Slot* FindSlot(int id);
  void StartSlideshow(Slot& s);
  void Died(Slot& s, int32_t restartMs);
  void ScheduleRestarts();
  void OnSilenceCheck();
  void EndOpenRun();
  void End();

  Platform& p_;
  RunState& run_;
  std::string settingsDir_;
  LockScreen& screen_;
  MakeSlideshow more_;
  bool protected_;
  PasswordCheck check_;
  CheckHost dialogs_{check_};
  bool pictureMoved_ = false;
  bool pointerTaken_ = false;  // where the pointer stood at the start was told
  ActivityRules activity_;

  bool over_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;  // the primary monitor's first
  int nextId_ = 0;
  struct Waiting {
    std::string text;
    int slot = 0;        // the one that sent it
    int generation = 0;  // and its process
    int64_t due = 0;     // when it may show
  };
  std::deque<Waiting> messages_;
  bool showingMessage_ = false;
  std::string showing_;            // the message on screen now
  int showingSlot_ = 0;            // and the slideshow it is from
  bool endAfterMessages_ = false;  // unprotected: the run ends once they are shown
  int16_t savedCursor_ = 0;
  bool blocked_ = false;
  Timer silence_;
  Timer restart_;
  Timer messageDue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for what is posted
};

}  // namespace bf

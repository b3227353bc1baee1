// The virtual host: a complete, tiny implementation of the platform for tests. A
// clock the test advances (waiting jumps to the next due timer or scripted event),
// scripted input and message-box answers, a saver window that may sit in a host's
// window and change size, an input grab another program may hold, a Wayland session
// whose desktop locks on request, recorded launches, sound commands, wallpaper
// requests and failure reports, an in-memory imaging component that writes real
// bitmap files (with saves that fail on request), a uniform source that draws the
// same on every run, and real files in a temporary folder (with injected write
// failures, since tests may run as root where permissions do not stop writes).
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scripted_login.h"
#include "platform/host.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "support/virtual_forms.h"

namespace bf::test {

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }  // ends in '/'
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

class VirtualClock : public Clock {
 public:
  int64_t NowMicros() override { return now_; }
  void SleepMicros(int64_t us) override {
    if (us > 0) now_ += us;
    slept_ += us > 0 ? us : 0;
  }
  std::string DateText() override { return date; }
  std::string TimeText() override { return time; }
  void AdvanceTo(int64_t us) { now_ = std::max(now_, us); }
  int64_t slept() const { return slept_; }
  std::string date = "01-02-2003";
  std::string time = "12:34:56";

 private:
  int64_t now_ = 1'000'000;  // not 0, so "never" and "now" differ
  int64_t slept_ = 0;
};

// A fixed seed, so that every run draws the same; Seed() changes it for a test.
class SeededUniform : public UniformSource {
 public:
  double Uniform() override {
    ++draws;
    return double(gen_() >> 11) * 0x1.0p-53;
  }
  void Seed(uint64_t seed) { gen_.seed(seed); }
  int64_t draws = 0;

 private:
  std::mt19937_64 gen_{20261222};
};

// Raised when a test's run has nothing left that could ever happen.
struct NothingToDo : std::runtime_error {
  NothingToDo() : std::runtime_error("virtual host: waiting with no timer and no event left") {}
};

class VirtualPump : public EventPump {
 public:
  explicit VirtualPump(VirtualClock& c) : clock_(c), timers_(c) {}
  void Yield() override;
  void WaitForEvents() override;
  void Post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }
  void SleepPresenting(int64_t untilMicros) override {
    clock_.SleepMicros(untilMicros - clock_.NowMicros());
  }
  TimerSet& timers() override { return timers_; }
  // Runs fn when virtual time reaches atMs (milliseconds on the virtual clock).
  void At(int64_t atMs, std::function<void()> fn);
  // After this virtual time WaitForEvents throws NothingToDo instead of waiting on.
  int64_t deadlineMs = INT64_MAX;
  int yields = 0;
  // Runs at every Yield, before anything else (tests watch an effect step by step).
  std::function<void()> onYield;

 private:
  bool RunPending();
  VirtualClock& clock_;
  TimerSet timers_;
  std::deque<std::function<void()>> posted_;
  std::multimap<int64_t, std::function<void()>> script_;
};

// Real files, with folders that refuse writes (and a log of the writes asked for).
class FaultyFiles : public LocalFiles {
 public:
  std::set<std::string> readOnlyFolders;  // each ends in '/'
  std::vector<std::string> writes;        // the paths WriteAll was asked to replace, in order
  WriteResult WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                       bool ownerOnly = false) override;
  bool Delete(const std::string& path) override;
  bool Copy(const std::string& from, const std::string& to) override;

 private:
  bool Refused(const std::string& path) const;
};

struct ShownMessage {
  std::string text, title;
  MsgButtons buttons;
  MsgIcon icon;
};

class ScriptedMessages : public Messages {
 public:
  MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                 MsgIcon icon) override;
  std::deque<MsgAnswer> answers;  // default: Ok (or Yes/Retry, the first button)
  std::function<void()> whileOpen;  // runs while each box is shown, as events would
  std::vector<ShownMessage> shown;
  std::vector<std::string> Texts() const;
};

class RecordingLauncher : public Launcher {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& args) override {
    launches.push_back({program, args});
    return !fails;
  }
  struct Launch {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Launch> launches;
  bool fails = false;  // no program can be started (recorded all the same)
};

class VirtualDesktop : public Desktop {
 public:
  ScreenInfo Screen() override { return screen; }
  int32_t ShowCursor(bool show) override { return cursorCount += show ? 1 : -1; }
  void SetTopmost(bool on) override {
    topmost = on;
    topmostCalls.push_back(on);
  }
  bool SetInputGrab(bool on) override {
    if (on) ++grabRequests;
    // Another program's grab blocks ours; one this process holds moves to the saver.
    if (on && !grabAvailable && !grabbed) return false;
    grabbed = on;
    grabHolder = on ? "saver" : "";
    return true;
  }
  bool WaylandSession() override { return wayland; }
  bool LockSession() override {
    ++sessionLocks;
    return sessionLockWorks;
  }
  bool AcquireInstanceLock(const std::string& name) override {
    if (locksHeldElsewhere.count(name)) return false;
    locksTaken.insert(name);
    return true;
  }
  std::string SettingsFolder() override { return settingsFolder; }
  std::string SamplePictures() override { return samplePictures; }

  ScreenInfo screen{640, 480, 15, 15, 24};
  int32_t cursorCount = 0;
  bool topmost = false;
  std::vector<bool> topmostCalls;
  // grabAvailable false: another program holds the grab until a test gives it free.
  bool grabAvailable = true, grabbed = false;
  int grabRequests = 0;  // SetInputGrab(true) calls, granted or not
  std::string grabHolder;  // "saver", a form's name, or empty: one grab per display
  std::set<std::string> locksHeldElsewhere;  // by another running instance
  std::set<std::string> locksTaken;          // by this one
  bool wayland = false;  // a Wayland session, where the grab holds nothing
  int sessionLocks = 0;  // LockSession calls
  bool sessionLockWorks = true;
  std::string settingsFolder;
  std::string samplePictures;  // the program's sample pictures; none by default
};

class VirtualWindow : public SaverWindowHost {
 public:
  explicit VirtualWindow(VirtualPump& pump) : pump_(pump) {}
  void Open(Scene& scene, WindowEvents events) override;
  void Close() override;
  bool IsOpen() override { return open_; }
  std::optional<Size> HostWindowSize() override { return hostWindow; }
  // Set before the saver is made: the window lives inside a host's window this big.
  std::optional<Size> hostWindow;
  // The window takes a new size (a host's window resized, another monitor).
  void Resize(int32_t w, int32_t h) {
    if (open_ && events_.onResize) events_.onResize(w, h);
  }
  // The host's window goes away.
  void DestroyHostWindow() {
    if (open_ && events_.onHostGone) events_.onHostGone();
  }
  // Input, delivered as the real window would deliver it.
  void MoveMouse(InputTarget t, double x, double y);
  void Click(InputTarget t);
  void Wheel(InputTarget t);
  void Key(InputTarget t, int key = 'A');
  // The window is exposed again (a dialog closed over it): its paint handler runs.
  void Expose() {
    if (open_ && events_.onFirstExpose) pump_.Post(events_.onFirstExpose);
  }
  Surface Frame() const;  // what the screen shows now
  Scene* scene() const { return scene_; }
  int opens = 0, closes = 0;

 private:
  VirtualPump& pump_;
  Scene* scene_ = nullptr;
  WindowEvents events_;
  bool open_ = false;
};

// Images registered by path, so tests choose sizes, depths, contents and failures.
struct FakeImageFile {
  Surface pixels;
  int32_t bpp = 24;
  bool failLoad = false;
  bool failResize = false;
  int64_t loadMicros = 0;  // a slow decode: onChange fires every 40 ms meanwhile
};

class FakeImaging : public Imaging {
 public:
  explicit FakeImaging(VirtualClock& clock) : clock_(clock) {}
  std::unique_ptr<ImageInstance> Create() override;
  // A picture of w x h whose pixels encode their position and the given seed.
  FakeImageFile& Add(const std::string& path, int32_t w, int32_t h, uint32_t seed = 1);
  std::map<std::string, FakeImageFile> files;
  std::vector<std::string> loads;                 // paths, in order
  std::vector<std::pair<std::string, int32_t>> saves;  // path, bpp
  std::vector<Size> resizes;
  std::vector<Size> drawnResized;  // DrawResized's sizes, in order
  std::vector<Size> bytesDropped;  // DropFileBytes's largest sizes, in order
  // Saves to these paths fail as a full disk would: nothing written, the old file kept.
  std::set<std::string> failSaves;

 private:
  friend class FakeImage;
  VirtualClock& clock_;
};

class RecordingSound : public SoundDevice {
 public:
  int SendCommand(const std::string& command, std::string* reply) override;
  bool PlayWave(const std::string& file, int flags) override {
    waves.push_back({file, flags});
    return !noDevice || file.empty();
  }
  // As without an audio device: opening and playing fail, stopping answers as before.
  bool noDevice = false;
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, int>> waves;
  std::string statusReply = "playing";
};

// The desktop wallpaper as a list of requests: what the desktop would show now.
class RecordingWallpaper : public Wallpaper {
 public:
  struct Call {
    std::string bmpPath;  // empty: cleared
    bool tiled = false;
    bool operator==(const Call&) const = default;
  };
  void Set(const std::string& bmpPath, bool tiled) override { calls.push_back({bmpPath, tiled}); }
  void Clear() override { calls.push_back({}); }
  void KeepDesktopIn(const std::string& folder) override { keptIn = folder; }
  std::vector<Call> calls;
  std::string keptIn;
};

// What a run in a host's window reported when its show stopped, in order.
class RecordingFailures : public FailureReport {
 public:
  void Report(const std::string& text) override { reports.push_back(text); }
  std::vector<std::string> reports;
};

// Volumes and folders for the file-browsing dialogs: a mount table the test writes
// (by default the root file system and a few pseudo file systems), the home folder,
// real sub-folders, and folders that refuse to be listed as an empty drive would.
class VirtualBrowsing : public FolderBrowsing {
 public:
  std::string MountTable() override { return mounts; }
  std::string HomeFolder() override { return home; }
  std::optional<FolderEntries> ReadFolder(const std::string& folder) override {
    ++readings[FolderPath(folder)];
    if (unreadable.count(FolderPath(folder))) return std::nullopt;
    return ReadFolderEntries(folder);
  }
  void Beep() override { ++beeps; }
  std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n";
  std::string home;
  std::set<std::string> unreadable;  // folder paths without a trailing '/'
  std::map<std::string, int> readings;  // folder path -> times read
  int beeps = 0;
};

// The guard of a protected run as start-up and the slideshow meet it. A hand-over is
// recorded with what the run had done by then; it fails (the run stays in this
// process) unless the test makes it take: the process would then be the guard's, so
// the load throws HandedOver. Reports are what a slideshow drawing for a guard tells it.
struct HandedOver {};
class RecordingHandover : public LockHandover {
 public:
  void HandOver(const GuardStart& start) override {
    starts.push_back(start);
    if (onHandOver) onHandOver();
    if (takes) throw HandedOver{};
  }
  std::vector<GuardStart> starts;
  std::function<void()> onHandOver;
  bool takes = false;
};

class RecordingGuardReports : public GuardReports {
 public:
  int16_t FirstPosition() override { return firstPosition; }
  void Position(int16_t next) override { positions.push_back(next); }
  void PictureMoving() override { ++movings; }
  int16_t firstPosition = 0;
  std::vector<int16_t> positions;
  int movings = 0;
};

// All of the above, wired as one Platform; the guard's parts are there for a test to
// plug in (platform.handover, platform.guardReports).
struct VirtualHost {
  VirtualHost();
  TempDir dir;  // dir.path() + "config/" is the settings folder
  VirtualClock clock;
  VirtualPump pump{clock};
  FaultyFiles files;
  IniProfile profile{files};
  ScriptedMessages messages;
  RecordingLauncher launcher;
  VirtualDesktop desktop;
  VirtualForms forms{desktop};
  VirtualWindow window{pump};
  FakeImaging imaging{clock};
  RecordingSound sound;
  SeededUniform uniform;
  RecordingWallpaper wallpaper;
  VirtualBrowsing browsing;
  RecordingFailures failures;
  RecordingHandover handover;
  RecordingGuardReports guardReports;
  ScriptedLoginCheck login{pump};  // for a test to hand to the password check
  Platform platform{clock,   pump,  profile, files,   messages,  launcher, desktop,
                    window,  imaging, sound, uniform, wallpaper, failures};
  std::string SettingsDir() const { return desktop.settingsFolder; }
  // Writes a settings file (tovan.INI) into the settings folder.
  void WriteIni(const std::string& text);
};

}  // namespace bf::test

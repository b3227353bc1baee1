// The narrow interfaces through which the core reaches the outside world. The core
// never includes Qt, never reads a clock or the screen directly and keeps no hidden
// statics: everything comes through a Platform handed to it. Two implementations
// exist: the real one (platform/qt) and the virtual host of the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/timers.h"

namespace bf {

// The program's default message-box title.
inline constexpr const char* kProgramTitle = "Brightfolio";

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMicros() = 0;  // monotonic
  int64_t NowMs() { return NowMicros() / 1000; }
  // Blocks without processing events (the effects' pacing pause).
  virtual void SleepMicros(int64_t us) = 0;
  virtual std::string DateText() = 0;  // local date, mm-dd-yyyy
  virtual std::string TimeText() = 0;  // local time of day, hh:mm:ss
};

// Uniform random numbers in [0, 1), apart from the program's own generator
// (settings/random): what the Blocks effect draws its cells from. The real source is
// seeded once when the process starts; the virtual host's repeats from run to run.
class UniformSource {
 public:
  virtual ~UniformSource() = default;
  virtual double Uniform() = 0;
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Processes pending window events and due timer ticks, then returns.
  virtual void Yield() = 0;
  // Blocks until at least one event or timer tick has been handled (no spinning).
  virtual void WaitForEvents() = 0;
  // Sleeps until the clock reaches untilMicros without processing events, showing
  // what changed meanwhile at the display's pace (the effects' pacing pause).
  virtual void SleepPresenting(int64_t untilMicros) = 0;
  // Shows what changed if a display frame has begun since the last present, without
  // processing events: for drawing that runs longer than a frame between its pauses.
  // A host with no screen has nothing to show.
  virtual void PresentDue() {}
  // Runs fn later from the event loop (never inside the caller).
  virtual void Post(std::function<void()> fn) = 0;
  virtual TimerSet& timers() = 0;
};

// How a write ended: true when done; otherwise why not, as far as the host can tell
// (a folder that refuses writes gives every write into it the same reason).
struct WriteResult {
  std::error_code error;
  explicit operator bool() const { return !error; }
  static WriteResult Failed(std::error_code why) {
    return {why ? why : std::make_error_code(std::errc::io_error)};
  }
};

struct ProfileEntry {
  std::string section, key, value;
};

// Private-profile (INI) files: section and key names without case, values trimmed.
class Profile {
 public:
  virtual ~Profile() = default;
  // The value, or nullopt when the file, section or key does not exist.
  virtual std::optional<std::string> Read(const std::string& section, const std::string& key,
                                          const std::string& file) = 0;
  // Writes the entries in their order, creating what is missing, and replaces the
  // file once, atomically: it then holds what as many single writes would have left,
  // or, on failure, what it held before.
  virtual WriteResult WriteEntries(const std::vector<ProfileEntry>& entries,
                                   const std::string& file) = 0;
  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) {
    return bool(WriteEntries({{section, key, value}}, file));
  }
};

// What tells one version of a file from another: a write that replaces the file
// changes its identity, one in place its time or size.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class Files {
 public:
  virtual ~Files() = default;
  // nullopt when the file does not exist or the host cannot tell.
  virtual std::optional<FileStamp> Stamp(const std::string&) { return std::nullopt; }
  // A path whose last component matches an existing entry of its folder without
  // regard to case resolves to that entry; otherwise the path comes back unchanged.
  virtual std::string Resolve(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;  // a plain file
  virtual bool IsFolder(const std::string& path) = 0;
  virtual bool Delete(const std::string& path) = 0;
  virtual bool Copy(const std::string& from, const std::string& to) = 0;  // replaces
  virtual std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) = 0;
  // Replaces the file atomically (temporary file and rename): through a symbolic link,
  // its target, beside it; the file replaced keeps its mode and owner. ownerOnly:
  // mode 0600 whatever it was; a new file is 0644 otherwise.
  virtual WriteResult WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                               bool ownerOnly = false) = 0;
  // Removes what WriteAll(path) left behind when its process was killed mid-write;
  // the temporary file of a write still going on elsewhere stays.
  virtual void RemoveStaleTemporaries(const std::string& path) = 0;
  // Names of the plain, non-hidden files of a folder in the listing's own order;
  // nullopt when the folder cannot be listed.
  virtual std::optional<std::vector<std::string>> ListFiles(const std::string& folder) = 0;
  virtual bool MakeFolders(const std::string& path) = 0;
};

// YesNoDefaultNo: Yes and No with No as the default button (Enter).
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesNoDefaultNo };
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

class Messages {
 public:
  virtual ~Messages() = default;
  virtual MsgAnswer Show(const std::string& text, const std::string& title = kProgramTitle,
                         MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None) = 0;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts a program without a shell and without waiting. A bare name is looked
  // for in the program's own folder, the settings folder and PATH.
  virtual bool Start(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Sizes in device pixels. Under a desktop scale factor a logical pixel (what the
// desktop's programs lay out in) spans pixelRatio device pixels, and the twips ratios
// are per device pixel, so a twip keeps its logical size.
struct ScreenInfo {
  int32_t widthPx = 640, heightPx = 480;
  double twipsPerPixelX = 15, twipsPerPixelY = 15;
  int32_t bitsPerPixel = 24;
  double pixelRatio = 1;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual ScreenInfo Screen() = 0;
  // ShowCursor: show=true raises, false lowers the display count; returns the new
  // count. The pointer is hidden while the count is below 0.
  virtual int32_t ShowCursor(bool show) = 0;
  virtual void SetTopmost(bool on) = 0;
  // Holds (or releases) the keyboard and pointer grab; false when it cannot be had.
  // A host may keep trying for a moment (another program's menu or drag).
  virtual bool SetInputGrab(bool on) = 0;
  // One attempt at the grab, without waiting: for retries while pictures move.
  virtual bool TryInputGrab() { return SetInputGrab(true); }
  // The session's display server is Wayland: an X client's input grab there holds
  // only the X programs, never the compositor or the Wayland windows.
  virtual bool WaylandSession() = 0;
  // How many monitors the screen shows (each its own slideshow).
  virtual int Monitors() { return 1; }
  // Locks the session with the desktop's own lock screen; false when nothing took
  // the request.
  virtual bool LockSession() = 0;
  // One running instance per name (the program file's name as started, for the
  // saver); held until the process ends. False when another process holds it.
  virtual bool AcquireInstanceLock(const std::string& name) = 0;
  // The settings folder: $XDG_CONFIG_HOME/brightfolio/, created when missing.
  virtual std::string SettingsFolder() = 0;
  // Where the sample pictures installed with the program would be, found from the
  // program's own place; empty when the host has none. May not exist.
  virtual std::string SamplePictures() = 0;
};

// A run inside a host's window whose show a failure stopped ("No Files To Display",
// "Can not display ...") cannot show a box (the host holds the input) and does not
// end on its own (the end is the host's): it stays, black, and hands the failure's
// text here, once. Where the text goes is the host's to say: into the window, or to
// a process around the run that shows it itself.
class FailureReport {
 public:
  virtual ~FailureReport() = default;
  virtual void Report(const std::string& text) = 0;
};

// The desktop's wallpaper, as the desktop the user runs keeps it. A host hands the
// request to whatever draws the desktop and does not wait to hear how it went: the
// callers never look at a result.
class Wallpaper {
 public:
  virtual ~Wallpaper() = default;
  // Shows the bitmap file centred on black, or tiled from the top left corner.
  virtual void Set(const std::string& bmpPath, bool tiled) = 0;
  // No picture: the desktop's plain background, or what the desktop showed before the
  // program first set a wallpaper, when the host kept it.
  virtual void Clear() = 0;
  // The folder where a host keeps what the desktop showed before; empty for nowhere.
  virtual void KeepDesktopIn(const std::string& folder) { (void)folder; }
};

}  // namespace bf

#include "startup/startup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <brightfolio_version.h>

namespace bf {

namespace {

constexpr int32_t kResizeRetryMs = 50;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// An X window id: 0x followed by hexadecimal digits, or decimal digits; never 0.
std::optional<uint32_t> WindowId(const std::string& text) {
  const std::string t = Lower(Trimmed(text));
  const bool hex = t.rfind("0x", 0) == 0;
  const std::string digits = hex ? t.substr(2) : t;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (unsigned char c : digits)
    if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return std::nullopt;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

HostWindowSwitch ParseHostWindowSwitch(const std::vector<std::string>& args,
                                       const std::optional<std::string>& xscreensaverWindow) {
  // XScreenSaver's settings program previews a saver by adding "-window-id ID" to the
  // command of its list, which for XScreenSaver's own runs carries --root: both
  // together name the preview window.
  std::string root, idSwitch;
  std::optional<std::string> idText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string a = Lower(args[i]);
    if ((a == "--root" || a == "-root") && root.empty()) {
      root = args[i];
    } else if ((a == "--window-id" || a == "-window-id") && idSwitch.empty()) {
      idSwitch = args[i];
      if (i + 1 < args.size()) idText = args[++i];
    } else {
      return {};  // anything else is the usual command line
    }
  }
  HostWindowSwitch r;
  if (root.empty() && idSwitch.empty()) return r;
  r.given = true;
  if (!idSwitch.empty()) {
    if (!idText) {
      r.problem = idSwitch + " needs a window id";
    } else if (auto id = WindowId(*idText)) {
      r.windowId = *id;
    } else {
      r.problem = "not a window id: '" + *idText + "'";
    }
  } else if (!xscreensaverWindow || Trimmed(*xscreensaverWindow).empty()) {
    r.problem = root + " draws into the host's window, but XSCREENSAVER_WINDOW is not set";
  } else if (auto id = WindowId(*xscreensaverWindow)) {
    r.windowId = *id;
  } else {
    r.problem = "XSCREENSAVER_WINDOW is not a window id: '" + *xscreensaverWindow + "'";
  }
  return r;
}

InfoSwitch ParseInfoSwitch(const std::vector<std::string>& args) {
  if (args.size() != 1) return InfoSwitch::None;
  if (args[0] == "--help") return InfoSwitch::Help;
  if (args[0] == "--version") return InfoSwitch::Version;
  return InfoSwitch::None;
}

std::string InfoText(InfoSwitch which) {
  switch (which) {
    case InfoSwitch::Version: return std::string("brightfolio ") + kRelease + "\n";
    case InfoSwitch::Help:
      return "Usage: brightfolio [/s]             run the screen saver\n"
             "       brightfolio /c               open the settings (so does any other text)\n"
             "       brightfolio --root           run in the window XSCREENSAVER_WINDOW names\n"
             "       brightfolio --window-id ID   run in the window ID (a settings preview)\n"
             "       brightfolio --help           print this text\n"
             "       brightfolio --version        print the version\n"
             "\n"
             "Hosts:\n"
             "  xss-lock -- brightfolio /s\n"
             "  xautolock -locker 'brightfolio /s'\n"
             "  XScreenSaver: brightfolio --root in the programs: list of ~/.xscreensaver\n"
             "\n"
             "Settings: $XDG_CONFIG_HOME/brightfolio/ (normally ~/.config/brightfolio/):\n"
             "tovan.INI the settings, tovan.dat the password record. See brightfolio(1).\n";
    case InfoSwitch::None: break;
  }
  return "";
}

namespace {

// The flying effect's growth and depth, tuned at the common screen widths of 800
// (SVGA), 1024 (XGA) and 1280 (SXGA) pixels; every other width takes the general one.
constexpr int32_t kSvgaWidthPx = 800, kXgaWidthPx = 1024, kSxgaWidthPx = 1280;
constexpr WidthTuning kSvgaTuning{.GrowthPercent = 4, .DepthDivisor = 175};
constexpr WidthTuning kXgaTuning{.GrowthPercent = 3, .DepthDivisor = 125};
constexpr WidthTuning kSxgaTuning{.GrowthPercent = 8, .DepthDivisor = 225};
constexpr WidthTuning kGeneralTuning{.GrowthPercent = 2, .DepthDivisor = 150};

}  // namespace

WidthTuning TuningForScreenWidth(int32_t widthPx) {
  switch (widthPx) {
    case kSvgaWidthPx: return kSvgaTuning;
    case kXgaWidthPx: return kXgaTuning;
    case kSxgaWidthPx: return kSxgaTuning;
    default: return kGeneralTuning;
  }
}

int16_t ImageDepthForDisplay(int32_t bitsPerPixel) {
  return int16_t(bitsPerPixel > 24 && bitsPerPixel != 32 ? 24 : bitsPerPixel);
}

Startup::Startup(Platform& platform, DialogHost& dialogs, Settings& settings, DataRecord& data,
                 RandomGenerator& rng, SettingsStore& store, WindowState& window, Scene& scene,
                 WindowTimers& timers, Effects& effects, Sequencer& sequencer, ExitRules& exit,
                 std::string commandLine, std::string programName)
    : p_(platform), dialogs_(dialogs), settings_(settings), data_(data), rng_(rng),
      store_(store), window_(window), run_(window.run), scene_(scene), timers_(timers),
      effects_(effects), sequencer_(sequencer), exit_(exit), commandLine_(std::move(commandLine)),
      programName_(std::move(programName)),
      resize_(platform.pump.timers(), "Resize", kResizeRetryMs) {
  resize_.handler = [this] { OnResizeTick(); };
}

void Startup::Load() {
  const Mode mode = ModeOfRun();
  ReadSettings(mode);
  // The slideshows of several monitors start in the same second: each its own draws.
  const int monitor = p_.guardReports ? p_.guardReports->Monitor() : 0;
  rng_.SeedRandom(p_.clock.DateText() + p_.clock.TimeText() + (monitor > 0 ? "#" + std::to_string(monitor) : ""));
  FirstPaintPending = true;
  if (!TakeInstanceLock(mode)) {
    exit_.OnSaverClosing();
    return;
  }
  LeaveProtectionToWaylandDesktop(mode);
  if (HandOverProtectedRun(mode)) {
    exit_.OnSaverClosing();
    return;
  }
  TuneForScreen();
  sequencer_.RefreshDailyWallpaper();
  if (mode == Mode::Settings) {
    RunSettingsWindow();
    return;
  }
  PrepareShow(mode);
  OpenWindow();
}

Startup::Mode Startup::ModeOfRun() const {
  // The platform put the window into a host's window before the load.
  if (p_.window.HostWindowSize().has_value()) return Mode::Hosted;
  const std::string mode = Lower(commandLine_);
  return mode == "/c" || !(mode.empty() || mode == "/s") ? Mode::Settings : Mode::Saver;
}

void Startup::ReadSettings(Mode mode) {
  settings_.SettingsDir = store_.SettingsFolder();
  store_.RemoveStaleTemporaries();
  store_.LoadSettings(settings_.SettingsDir);
  store_.ReadWallpaperStyle(settings_.SettingsDir);
  store_.ReadEffectFlags();
  settings_.UseDemoImgs = 0;
  // A host that runs the saver in its window does the locking itself.
  if (settings_.NT4_Flag != 0 || mode == Mode::Hosted) data_.PassProt = 0;
}

bool Startup::TakeInstanceLock(Mode mode) {
  // One saver at a time and one settings window at a time, but a saver beside an
  // open settings window runs: an idle watcher's lock must not be skipped because
  // the settings were left open. A host's preview and its blanking run may show at
  // the same time.
  if (mode == Mode::Hosted) return true;
  const std::string lockName =
      mode == Mode::Settings ? programName_ + kSettingsLockSuffix : programName_;
  return p_.desktop.AcquireInstanceLock(lockName);
}

void Startup::LeaveProtectionToWaylandDesktop(Mode mode) {
  // Under Wayland an X program's grab holds only the X programs: the compositor and
  // every Wayland window stay reachable, so no password could protect anything. The
  // desktop's own lock stands in for it, taken when the run ends; the run itself
  // follows the rules of an unprotected one.
  if (mode != Mode::Settings && data_.PassProt == 1 && p_.desktop.WaylandSession()) {
    data_.PassProt = 0;
    window_.DesktopLocks = true;
  }
}

bool Startup::HandOverProtectedRun(Mode mode) {
  // A protected run is the guard's, which holds the screen and the password in a
  // process of its own and runs the slideshow (daily wallpaper included) as its
  // child. When no guard can hold it, the run is not shown: a lock of a second kind
  // here would be one more to trust.
  if (mode != Mode::Saver || !p_.handover) return false;
  const bool all = settings_.AllMonitors != 0;
  if (data_.PassProt == 1) {
    p_.handover->HandOver({.password = data_.Password,
                           .settingsDir = settings_.SettingsDir,
                           .loginPassword = data_.LoginPassword,
                           .allMonitors = all});
    return true;
  }
  // An unprotected run on several monitors takes the same shape: one parent for the
  // covers and the rules, a slideshow drawing in each monitor's cover. Where none can
  // be started it runs as one process, the other monitors black.
  if (!all || window_.DesktopLocks || p_.desktop.Monitors() < 2) return false;
  p_.handover->HandOver({.password = "",
                         .settingsDir = settings_.SettingsDir,
                         .loginPassword = false,
                         .allMonitors = true,
                         .open = true});
  return false;
}

void Startup::TuneForScreen() {
  const WidthTuning tuning =
      TuningForScreenWidth(RoundHalfEven(scene_.WidthTw() / scene_.screen.twipsPerPixelX));
  window_.GrowthPercent = tuning.GrowthPercent;
  window_.DepthDivisor = tuning.DepthDivisor;
  run_.PasswordDialogOpen = false;
  run_.DisplayBitsPerPixel = ImageDepthForDisplay(scene_.screen.bitsPerPixel);
}

void Startup::RunSettingsWindow() {
  dialogs_.OpenOptions();
  exit_.OnSaverClosing();
  // A termination signal taken while the opening showed a message started the
  // shutdown, which the line above has just switched off again.
  if (run_.EndAllowed) dialogs_.CloseOptions();
}

void Startup::PrepareShow(Mode mode) {
  if (mode == Mode::Hosted) {
    window_.InHostWindow = true;
  } else {
    window_.SaverMode = true;
    p_.desktop.SetTopmost(true);
    if (data_.PassProt == 1) {
      SetKeyBlocker(p_, settings_.SettingsDir, true);
      window_.BlockedKeys = true;
    }
  }
  CorrectForShow(settings_);
  effects_.SetTickIntervals();
  scene_.form1.Clear(kBlack);
}

void Startup::OpenWindow() {
  WindowEvents ev;
  ev.onFirstExpose = [this] { OnFirstPaint(); };
  ev.onClosing = [this] { exit_.OnSaverClosing(); };
  ev.onResize = [this](int32_t w, int32_t h) { OnResize(w, h); };
  if (window_.InHostWindow) {
    // Activity is the host's to notice; its window going away ends the run.
    ev.onHostGone = [this] { Terminate(); };
  } else {
    ev.onMouseMove = [this](InputTarget t, double x, double y) { exit_.OnPointerMove(t, x, y); };
    ev.onClick = [this](InputTarget) { exit_.RequestExit(); };
    ev.onWheel = [this](InputTarget) { exit_.OnWheel(); };
    ev.onKeyDown = [this](InputTarget, int) { exit_.RequestExit(); };
  }
  p_.window.Open(scene_, std::move(ev));
}

void Startup::Terminate() {
  run_.EndAllowed = true;
  run_.ExitRequested = true;
  // Outside the waiting loop nobody else would notice the flag.
  if (!waiting_) exit_.StartShutdown();
}

void Startup::OnFirstPaint() {
  if (!FirstPaintPending) return;
  FirstPaintPending = false;
  exit_.ProtectInput();
  const Sequencer::FirstImage first = sequencer_.LoadFirstImage();
  if (first == Sequencer::FirstImage::NoImage) run_.ExitRequested = true;
  if (first != Sequencer::FirstImage::Loaded && exit_.MayEnd()) {
    if (p_.window.IsOpen()) exit_.StartShutdown();
    return;
  }
  if (!window_.InHostWindow) window_.SavedCursorCount = HideCursorForRun(p_.desktop);
  if (first == Sequencer::FirstImage::Loaded) sequencer_.ShowFirstImage();
  scene_.form1.Clear(kBlack);
  // With the pictures running: the box stands over the slideshow, which goes on.
  exit_.SayDesktopLocks();

  waiting_ = true;
  for (;;) {
    while (!run_.ExitRequested) p_.pump.WaitForEvents();
    if (exit_.MayEnd()) break;
    // Pulling out the disk that holds the pictures must not unlock the screen, nor
    // end a run in a host's window, which would show the host's crash box instead.
    const std::string failure = window_.LastSaid;
    exit_.Halt();
    scene_.shownPicture.visible = false;
    scene_.form1.Clear(kBlack);
    if (window_.InHostWindow) p_.failures.Report(failure);
  }
  waiting_ = false;
  exit_.StartShutdown();
}

void Startup::OnResize(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return;
  pendingSize_ = {w, h};
  if (!resize_.enabled()) resize_.SetEnabled(true);
}

void Startup::OnResizeTick() {
  // Only while the slideshow waits between changes: an effect, the first picture's
  // reveal and every animation step work on the surfaces' present sizes.
  if (!waiting_ || timers_.AnyRunning()) return;
  resize_.SetEnabled(false);
  if (run_.ExitRequested) return;
  if (pendingSize_ == Size{scene_.screen.widthPx, scene_.screen.heightPx}) return;
  TakeSize(pendingSize_);
}

void Startup::TakeSize(Size size) {
  ScreenInfo s = scene_.screen;
  s.widthPx = size.w;
  s.heightPx = size.h;
  scene_.Init(s);
  const WidthTuning tuning = TuningForScreenWidth(size.w);
  window_.GrowthPercent = tuning.GrowthPercent;
  window_.DepthDivisor = tuning.DepthDivisor;

  Surface& shown = scene_.shownPicture.surface;
  if (shown.empty()) return;  // the flying and zoom effects draw straight onto Form1
  const auto [w, h] = FitInBox(size, {shown.width(), shown.height()});
  if (w != shown.width() || h != shown.height()) {
    const Surface before = shown;
    shown.Reset(w, h);
    shown.StretchBlit({0, 0, w, h}, before, before.bounds());
    // The buffer the next erase starts from, and the incoming picture it shows.
    if (scene_.nextPicture.width() == before.width() && scene_.nextPicture.height() == before.height())
      scene_.nextPicture = scene_.nextPicture.OneColour() ? Surface(w, h) : shown;
    scene_.blankPicture.Reset(w, h);
  }
  window_.PictureMoved = true;
  ++scene_.shownPicture.placings;
  if (p_.guardReports) p_.guardReports->PictureMoving();
  scene_.shownPicture.leftTw = scene_.WidthTw() / 2 - scene_.ShownWidthTw() / 2;
  scene_.shownPicture.topTw = scene_.HeightTw() / 2 - scene_.ShownHeightTw() / 2;
}

}  // namespace bf

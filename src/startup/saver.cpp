#include "startup/saver.h"

#include <algorithm>

namespace bf {

namespace {

// The screen, or the host's window the saver draws into.
Scene SceneFor(ScreenInfo screen, std::optional<Size> hostWindow) {
  if (hostWindow) {
    screen.widthPx = std::max(1, hostWindow->w);
    screen.heightPx = std::max(1, hostWindow->h);
  }
  Scene s;
  s.Init(screen);
  return s;
}

}  // namespace

Saver::Saver(Platform& platform, DialogHost& dialogs, RunState& run, std::string commandLine,
             std::string programName)
    : p_(platform),
      dialogs_(dialogs),
      dataFile_(platform.files, platform.messages, settings_, data_, backup_),
      store_(platform.profile, platform.files, platform.messages, platform.desktop, settings_,
             dataFile_),
      catalogue_(platform.files, platform.messages, settings_, rng_),
      window_(run),
      scene_(SceneFor(platform.desktop.Screen(), platform.window.HostWindowSize())),
      timers_(platform.pump.timers()),
      LImage_(platform.imaging.Create()),
      LImage2_(platform.imaging.Create()),
      sound_(platform.sound, platform.messages, platform.files, settings_, store_,
             timers_.midiRepeat),
      effects_(EffectContext{scene_, platform.clock, platform.pump, platform.messages, rng_,
                             [&u = platform.uniform] { return u.Uniform(); }, settings_,
                             run.ExitRequested, catalogue_.ImageCount, window_.GrowthPercent,
                             window_.DepthDivisor, *LImage_, *LImage2_, timers_.floatTick,
                             timers_.flyingTick, timers_.cornerZoomIn, timers_.cornerZoomOut,
                             timers_.zoomIn, timers_.zoomOut}),
      loader_(*LImage_, platform.pump, platform.messages, settings_, run, scene_.screen),
      sequencer_(settings_, rng_, window_, catalogue_, sound_, store_, loader_, effects_, scene_,
                 timers_.slideshow, timers_.floatTick, &platform),
      exit_(platform, dialogs, settings_, data_, window_, sound_, timers_),
      startup_(platform, dialogs, settings_, data_, rng_, store_, window_, scene_, timers_,
               effects_, sequencer_, exit_, std::move(commandLine), std::move(programName)) {
  catalogue_.onEmpty = [this] { exit_.CloseNow(); };
}

Saver::~Saver() = default;

void Saver::Load() { startup_.Load(); }

bool Saver::Finished() { return !p_.window.IsOpen() && !dialogs_.OptionsLoaded(); }

void Saver::Terminate() { startup_.Terminate(); }

}  // namespace bf

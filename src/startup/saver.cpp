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
    : window_(run),
      noted_(platform.messages, window_.LastSaid),
      p_(platform.WithMessages(noted_)),
      dialogs_(dialogs),
      dataFile_(p_.files, p_.messages, settings_, data_, backup_),
      store_(p_.profile, p_.files, p_.messages, p_.desktop, settings_, dataFile_),
      catalogue_(p_.files, p_.messages, settings_, rng_),
      scene_(SceneFor(p_.desktop.Screen(), p_.window.HostWindowSize())),
      timers_(p_.pump.timers()),
      loadedImage_(p_.imaging.Create()),
      frameScaler_(p_.imaging.Create()),
      sound_(p_.sound, p_.messages, p_.files, settings_, store_, timers_.midiRepeat),
      effects_(EffectContext{scene_, p_.clock, p_.pump, p_.messages, rng_,
                             [&u = p_.uniform] { return u.Uniform(); }, settings_,
                             run.ExitRequested, catalogue_.ImageCount, window_.GrowthPercent,
                             window_.DepthDivisor, *loadedImage_, *frameScaler_, timers_.floatTick,
                             timers_.flyingTick, timers_.cornerZoomIn, timers_.cornerZoomOut,
                             timers_.zoomIn, timers_.zoomOut}),
      loader_(*loadedImage_, p_.pump, p_.messages, settings_, run, scene_.screen),
      sequencer_(settings_, rng_, window_, catalogue_, sound_, store_, loader_, effects_, scene_,
                 timers_.slideshow, timers_.floatTick, &p_),
      exit_(p_, dialogs, settings_, data_, window_, sound_, timers_),
      startup_(p_, dialogs, settings_, data_, rng_, store_, window_, scene_, timers_,
               effects_, sequencer_, exit_, std::move(commandLine), std::move(programName)) {
  catalogue_.onEmpty = [this] { exit_.CloseNow(); };
  // A slideshow that follows one that died goes on after the last picture it took.
  if (platform.guardReports) {
    catalogue_.current = platform.guardReports->FirstPosition();
    catalogue_.share = int16_t(platform.guardReports->Monitor());
    catalogue_.shares = int16_t(platform.guardReports->Monitors());
  }
}

Saver::~Saver() = default;

void Saver::Load() { startup_.Load(); }

bool Saver::Finished() { return !p_.window.IsOpen() && !dialogs_.OptionsLoaded(); }

void Saver::Terminate() { startup_.Terminate(); }

}  // namespace bf

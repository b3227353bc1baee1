// The real host's parts, built and wired in one place for the program and the
// benchmarks that drive it.
#pragma once
#include "platform/host.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "qt/desktop/qt_browsing.h"
#include "qt/forms/qt_forms.h"
#include "qt/saver/qt_host.h"
#include "qt/imaging/qt_imaging.h"
#include "qt/desktop/qt_random.h"
#include "qt/desktop/qt_wallpaper.h"
#include "qt/sound/sdl_sound.h"

namespace bf::qt {

struct QtPlatform {
  QtClock clock;
  QtPump pump{clock};
  LocalFiles files;
  IniProfile profile{files};
  GrabHolder grab;
  QtMessages messages{grab};
  QtDesktop desktop{grab};
  QtLauncher launcher{desktop};
  QtSaverWindow window{pump, desktop, messages};
  QtImaging imaging;
  SdlSound sound;
  QtRandom uniform;
  QtWallpaper wallpaper;
  QtBrowsing browsing;
  QtFailureReport failures{window};
  // Dialogs stay above the saver window, which is full-screen and on top.
  QtForms forms{[this] { return static_cast<QWidget*>(desktop.window); }, grab};
  Platform platform{clock,   pump,   profile, files,   messages,  launcher, desktop, window,
                    imaging, sound,  uniform, wallpaper, failures, &forms,  &browsing};
};

}  // namespace bf::qt

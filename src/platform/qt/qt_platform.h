// The real host's parts, built and wired in one place for the program and the
// benchmarks that drive it.
#pragma once
#include "platform/host.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_imaging.h"
#include "platform/qt/sdl_sound.h"

namespace bf::qt {

struct QtPlatform {
  QtClock clock;
  QtPump pump{clock};
  LocalFiles files;
  IniProfile profile{files};
  QtMessages messages;
  QtDesktop desktop;
  QtLauncher launcher{desktop};
  QtSaverWindow window{pump, desktop, messages};
  QtImaging imaging;
  SdlSound sound;
  // Dialogs stay above the saver window, which is full-screen and on top.
  QtForms forms{[this] { return static_cast<QWidget*>(desktop.window); }};
  Platform platform{clock, pump,    profile, files, messages, launcher,
                    desktop, window, imaging, sound, &forms};
};

}  // namespace bf::qt

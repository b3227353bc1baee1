// Everything the core is given by a host, in one place.
#pragma once
#include "platform/browsing.h"
#include "platform/forms.h"
#include "platform/lock_handover.h"
#include "platform/imaging.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/sound.h"

namespace bf {

struct Platform {
  Clock& clock;
  EventPump& pump;
  Profile& profile;
  Files& files;
  Messages& messages;
  Launcher& launcher;
  Desktop& desktop;
  SaverWindowHost& window;
  Imaging& imaging;
  SoundDevice& sound;
  UniformSource& uniform;
  Wallpaper& wallpaper;
  FailureReport& failures;
  Forms* forms = nullptr;  // dialogs as data; null where no dialog can open
  FolderBrowsing* browsing = nullptr;  // volumes and folders for the file-browsing dialogs
  LockHandover* handover = nullptr;  // null: a protected run stays in this process
  GuardReports* guardReports = nullptr;  // set in a slideshow that draws for a guard

  // The same host with its message boxes passed through another service first.
  Platform WithMessages(Messages& m) const {
    return {clock,   pump,   profile, files,    m,     launcher, desktop,  window,      imaging,
            sound,   uniform, wallpaper, failures, forms, browsing, handover, guardReports};
  }
};

}  // namespace bf

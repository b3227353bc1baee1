// Everything the core is given by a host, in one place.
#pragma once
#include "platform/browsing.h"
#include "platform/forms.h"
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
  Forms* forms = nullptr;  // dialogs as data; null where no dialog can open
  FolderBrowsing* browsing = nullptr;  // volumes and folders for the file-browsing dialogs
};

}  // namespace bf

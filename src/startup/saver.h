// The saver window Form1 and the process around it, composed of its concerns:
// start-up and mode dispatch (Startup), the slideshow sequencer (Sequencer), image
// loading and fitting (ImageLoader), the exit rules and shutdown (ExitRules). The
// saver owns the process-wide records, the window's parts (scene, timers, imaging
// instances, sound, effects) and the concerns, and hands each concern only what it
// works on; the run state they share is passed down, never reached through here.
//
// Calls go one way: Startup -> Sequencer -> ImageLoader, Startup -> ExitRules.
// Startup also gives the effects their timers' intervals.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/background_sound.h"
#include "catalogue/catalogue.h"
#include "effects/effects.h"
#include "platform/host.h"
#include "settings/data_file.h"
#include "settings/random.h"
#include "settings/settings.h"
#include "lock/dialog_host.h"
#include "startup/exit_rules.h"
#include "startup/image_loader.h"
#include "lock/run_state.h"
#include "startup/sequencer.h"
#include "startup/startup.h"
#include "startup/window_timers.h"

namespace bf {

class Saver {
 public:
  // run: the process-wide run state, shared with the password check. commandLine:
  // the whole argument text; programName: the program file's name as started.
  Saver(Platform& platform, DialogHost& dialogs, RunState& run, std::string commandLine,
        std::string programName);
  ~Saver();
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // The load handler of Form1: settings, seed, mode dispatch, the window.
  void Load();
  // True once the saver window has closed and no dialog is left.
  bool Finished();
  // The host asks the saver to end (SIGTERM, SIGINT): the orderly way, no password.
  void Terminate();

  // Read-only views, for the dialogs' wiring and for tests.
  const RunState& run() const { return window_.run; }
  const DataRecord& data() const { return data_; }
  const Settings& settings() const { return settings_; }
  const RandomGenerator& rng() const { return rng_; }
  const WindowState& window() const { return window_; }
  const WindowTimers& timers() const { return timers_; }
  const ImageInstance& image() const { return *loadedImage_; }
  // What the settings dialogs change: the store (with the settings record) and the data file.
  SettingsStore& store() { return store_; }
  DataFile& dataFile() { return dataFile_; }

 private:
  // The run's message boxes, noted in WindowState::LastSaid on their way.
  class NotedMessages : public Messages {
   public:
    NotedMessages(Messages& boxes, std::string& last) : boxes_(boxes), last_(last) {}
    MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                   MsgIcon icon) override {
      last_ = text;
      return boxes_.Show(text, title, buttons, icon);
    }

   private:
    Messages& boxes_;
    std::string& last_;
  };

  // The window state first: the noted boxes write into it.
  WindowState window_;
  NotedMessages noted_;
  Platform p_;  // the host's, with the boxes noted
  DialogHost& dialogs_;

  // Process-wide records.
  Settings settings_;
  DataRecord data_;
  BackupFlags backup_;
  RandomGenerator rng_;
  DataFile dataFile_;
  SettingsStore store_;
  Catalogue catalogue_;

  // The window's parts.
  Scene scene_;
  WindowTimers timers_;
  std::unique_ptr<ImageInstance> loadedImage_, frameScaler_;
  BackgroundSound sound_;
  Effects effects_;

  // The concerns, each over the parts above.
  ImageLoader loader_;
  Sequencer sequencer_;
  ExitRules exit_;
  Startup startup_;
};

}  // namespace bf

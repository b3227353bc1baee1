// Background sound: wave files through the simple wave call, MIDI files through the
// sequencer device under two aliases, so the next image's piece can be opened while
// the current one still plays; a repeat timer restarts a repeating MIDI piece.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/sound.h"
#include "settings/settings.h"

namespace bf {

class BackgroundSound {
 public:
  // repeat: the saver window's 1000 ms MIDI repeat timer; its handler is set here.
  BackgroundSound(SoundDevice& device, Messages& messages, Files& files, Settings& settings,
                  SettingsStore& store, Timer& repeat);

  static bool IsMidi(const std::string& file);
  std::string FindSoundForImage(const std::string& imageName);
  void OpenMidi(const std::string& file);
  void PlaySound(const std::string& file, int16_t repeat);
  void StopSound(bool closeAll, bool stopRepeat);
  void RepeatMidi();

  // 0 closed, 1 opened, 2 playing; entry 0 is "mdev_1", entry 1 "mdev_2".
  std::array<int16_t, 2> MidiDeviceState{0, 0};

 private:
  // Device calls whose failures, thrown or returned, are not looked at.
  int Send(const std::string& command, std::string* reply = nullptr);
  void Wave(const std::string& file, int flags);

  SoundDevice& device_;
  Messages& messages_;
  Files& files_;
  Settings& s_;
  SettingsStore& store_;
  Timer& repeat_;
};

}  // namespace bf

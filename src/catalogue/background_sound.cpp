// Background sound: which sound belongs to an image, and the order in which the two MIDI
// aliases are opened, played, restarted and closed. The device does the playing; this
// unit keeps the per-alias states, since the device's answers are never relied upon (a
// file that failed to open still holds its alias until a closing stop).
#include "catalogue/background_sound.h"

#include <cctype>

namespace bf {

namespace {

const char* const kAlias[2] = {"mdev_1", "mdev_2"};
constexpr int16_t kClosed = 0, kOpened = 1, kPlaying = 2;

}  // namespace

BackgroundSound::BackgroundSound(SoundDevice& device, Messages& messages, Files& files,
                                 Settings& settings, SettingsStore& store, Timer& repeat)
    : device_(device),
      messages_(messages),
      files_(files),
      s_(settings),
      store_(store),
      repeat_(repeat) {
  repeat_.handler = [this] { RepeatMidi(); };
}

bool BackgroundSound::IsMidi(const std::string& file) {
  if (file.size() < 3) return false;
  std::string last = file.substr(file.size() - 3);
  for (char& c : last) c = char(std::tolower(static_cast<unsigned char>(c)));
  return last == "mid";
}

int BackgroundSound::Send(const std::string& command, std::string* reply) {
  try {
    return device_.SendCommand(command, reply);
  } catch (...) {
    return -1;
  }
}

void BackgroundSound::Wave(const std::string& file, int flags) {
  try {
    device_.PlayWave(file, flags);
  } catch (...) {
  }
}

std::string BackgroundSound::FindSoundForImage(const std::string& imageName) {
  if (s_.SoundOff == 1) return "";
  // Once an all-images sound is known, the settings file is not read again.
  const std::string file = s_.AllImagesSound.empty()
                               ? store_.ReadSoundFile(s_.SettingsDir, imageName)
                               : s_.AllImagesSound;
  if (!file.empty()) OpenMidi(file);
  return file;
}

void BackgroundSound::OpenMidi(const std::string& file) {
  if (s_.SoundOff == 1 || !IsMidi(file)) return;
  for (int i = 0; i < 2; ++i) {
    if (MidiDeviceState[i] != kClosed) continue;
    Send("open " + file + " type sequencer alias " + kAlias[i]);
    MidiDeviceState[i] = kOpened;
    return;
  }
  messages_.Show("Internal Error; Can not load" + file);
}

void BackgroundSound::PlaySound(const std::string& file, int16_t repeat) {
  if (s_.SoundOff == 1 || file.empty()) return;
  if (!files_.Exists(file)) return;
  if (IsMidi(file)) {
    // The first opened alias, whichever file it holds: a missing file's alias is
    // played (silence) and the next file's waits on the other.
    int pick = -1;
    for (int i = 0; i < 2 && pick < 0; ++i)
      if (MidiDeviceState[i] == kOpened) pick = i;
    if (pick >= 0) {
      Send(std::string("play ") + kAlias[pick]);
      MidiDeviceState[pick] = kPlaying;
    } else {
      messages_.Show("Internal Error; Can not play" + file);
    }
    if (repeat == 1) repeat_.SetEnabled(true);
  } else {
    int flags = kSndAsync | kSndNoDefault | kSndNoStop;
    if (repeat == 1) flags |= kSndLoop;
    Wave(file, flags);
  }
}

void BackgroundSound::StopSound(bool closeAll, bool stopRepeat) {
  if (stopRepeat) repeat_.SetEnabled(false);
  Wave("", kSndAsync);
  for (int i = 0; i < 2; ++i) {
    if (MidiDeviceState[i] != kPlaying && !closeAll) continue;
    Send(std::string("stop ") + kAlias[i]);
    Send(std::string("close ") + kAlias[i]);
    MidiDeviceState[i] = kClosed;
  }
}

void BackgroundSound::RepeatMidi() {
  const int i = MidiDeviceState[0] == kPlaying ? 0 : MidiDeviceState[1] == kPlaying ? 1 : -1;
  if (i < 0) return;
  const std::string alias = kAlias[i];
  std::string reply;
  Send("status " + alias + " mode", &reply);
  if (reply.substr(0, 7) == "stopped") {
    Send("seek " + alias + " to start");
    Send("play " + alias);
  }
}

}  // namespace bf

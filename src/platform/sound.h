// The two sound services the program speaks to: a media-control command
// interpreter (text commands, "open FILE type sequencer alias A", "play A",
// "status A mode", "seek A to start", "stop A", "close A") and the simple wave call.
#pragma once
#include <string>

namespace bf {

// Wave call flags.
enum WaveFlags : int {
  kSndAsync = 1,
  kSndNoDefault = 2,
  kSndLoop = 8,
  kSndNoStop = 16,
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Returns 0 on success, an error number otherwise; reply gets the answer text.
  virtual int SendCommand(const std::string& command, std::string* reply = nullptr) = 0;
  // file empty: stop any wave sound.
  virtual bool PlayWave(const std::string& file, int flags) = 0;
};

}  // namespace bf

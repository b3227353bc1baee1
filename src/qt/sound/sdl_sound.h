// The real sound device: the sequencer command texts and the simple wave call, played
// through SDL2_mixer. MIDI pieces are synthesised by SDL_mixer's FluidSynth decoder with
// a General MIDI soundfont found on the system; wave files play on one mixer channel,
// beside the music.
//
// SDL_mixer has a single music channel, so any number of aliases may be open (each holds
// its loaded piece) but only one plays; playing one alias silences the other, which then
// reports "stopped". A piece counts as ended at the end of its last track, as a sequencer
// reports it: FluidSynth's player keeps going for release tails and a fixed grace of two
// seconds after that, which would make a repeating piece pause for seconds. Nothing is started until the first command that needs sound: the
// audio device opens then, once. When there is no audio device or no soundfont the
// device stays silent: commands answer with an error number, a note goes to stderr at
// most once, and nothing throws or blocks.
//
// No SDL callback is installed; the audio thread's state is read through SDL_mixer's own
// locked queries, so everything here runs on the event thread alone. One instance at a
// time: SDL's audio subsystem and the mixer are process-wide.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound.h"

struct _Mix_Music;
struct Mix_Chunk;

namespace bf::qt {

struct SdlLibrary;

class SdlSound : public SoundDevice {
 public:
  // Error numbers of SendCommand; 0 is success.
  enum Error : int {
    kErrUnknownCommand = 1,
    kErrUnknownAlias = 2,
    kErrAliasInUse = 3,
    kErrCannotLoad = 4,
    kErrNoAudio = 5,
    kErrNoMidi = 6,
    kErrCannotPlay = 7,
  };

  struct Options {
    // SDL audio driver ("dummy", "disk", ...); empty: SDL's own choice.
    std::string driver;
    // Soundfonts to try in order, the first readable one is used; nullopt: the usual
    // places of the distributions.
    std::optional<std::vector<std::string>> soundFonts;
  };

  SdlSound();
  explicit SdlSound(Options options);
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  int SendCommand(const std::string& command, std::string* reply = nullptr) override;
  // Always asynchronous; never plays a default sound. False when nothing was started.
  bool PlayWave(const std::string& file, int flags) override;

  static std::vector<std::string> SystemSoundFonts();
  // Playing time of a standard MIDI file (bare or RIFF-wrapped): the end of its last
  // track under its tempo map. nullopt when the data is not a MIDI file.
  static std::optional<double> MidiSeconds(const std::string& bytes);

  bool WavePlaying() const;
  bool audioOpen() const { return audio_ == Audio::Ready; }
  const std::string& soundFont() const { return soundFont_; }

 private:
  enum class Audio { Untried, Ready, Failed };
  struct Piece {
    std::string file;
    _Mix_Music* music = nullptr;
    std::optional<double> seconds;
  };

  bool EnsureAudio();
  void LogOnce(const std::string& what);
  int Open(const std::string& file, const std::string& alias);
  int Play(const std::string& alias);
  int Halt(const std::string& alias);
  int Close(const std::string& alias);
  int Status(const std::string& alias, std::string* reply);
  bool Sounding(const std::string& alias) const;
  void StopWave();

  Options options_;
  const SdlLibrary* sdl_ = nullptr;  // loaded with the first sound
  Audio audio_ = Audio::Untried;
  bool sdlStarted_ = false, mixerStarted_ = false;
  bool logged_ = false;
  std::string soundFont_;
  std::map<std::string, Piece> pieces_;  // by alias, lower case
  std::string current_;                  // the alias that last took the music channel
  std::chrono::steady_clock::time_point startedAt_;
  Mix_Chunk* wave_ = nullptr;
};

}  // namespace bf::qt

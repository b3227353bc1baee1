#include "qt/sound/sdl_sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bf::qt {

// SDL and SDL_mixer, with the codecs and synthesisers they bring (some forty
// libraries), are loaded when the first sound is asked for: a run without sound
// never maps or relocates them.
#define BF_SDL_FUNCTIONS(X)                                                                      \
  X(SDL_SetHint) X(SDL_SetHintWithPriority) X(SDL_ResetHint) X(SDL_InitSubSystem)              \
  X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_RWFromFile)
#define BF_MIXER_FUNCTIONS(X)                                                                    \
  X(Mix_Init) X(Mix_Quit) X(Mix_SetSoundFonts) X(Mix_OpenAudio) X(Mix_CloseAudio)              \
  X(Mix_LoadMUSType_RW) X(Mix_FreeMusic) X(Mix_PlayMusic) X(Mix_HaltMusic) X(Mix_PlayingMusic) \
  X(Mix_LoadWAV_RW) X(Mix_FreeChunk) X(Mix_PlayChannelTimed) X(Mix_HaltChannel) X(Mix_Playing)
struct SdlLibrary {
#define BF_MEMBER(f) decltype(&::f) f = nullptr;
  BF_SDL_FUNCTIONS(BF_MEMBER)
  BF_MIXER_FUNCTIONS(BF_MEMBER)
#undef BF_MEMBER
};

namespace {


// The libraries' functions, or null with why not. Loaded once; they stay for the run.
const SdlLibrary* LoadSdl(std::string& why) {
  static SdlLibrary lib;
  static std::string failure;
  static const bool loaded = [] {
    void* mixer = ::dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void* sdl = mixer ? ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!sdl) {
      failure = ::dlerror();
      return false;
    }
    bool all = true;
#define BF_LOOK_UP(handle, f)                                                   \
  lib.f = reinterpret_cast<decltype(&::f)>(::dlsym(handle, #f));               \
  if (!lib.f && all) {                                                          \
    all = false;                                                                \
    failure = std::string("no ") + #f;                                          \
  }
#define BF_FROM_SDL(f) BF_LOOK_UP(sdl, f)
#define BF_FROM_MIXER(f) BF_LOOK_UP(mixer, f)
    BF_SDL_FUNCTIONS(BF_FROM_SDL)
    BF_MIXER_FUNCTIONS(BF_FROM_MIXER)
#undef BF_FROM_MIXER
#undef BF_FROM_SDL
#undef BF_LOOK_UP
    return all;
  }();
  why = failure;
  return loaded ? &lib : nullptr;
}

constexpr int kWaveChannel = 0;
constexpr const char* kOpenTail = " type sequencer alias ";
// Far above any real piece; a larger "MIDI" file is not read into memory.
constexpr uintmax_t kMaxMidiBytes = 16u << 20;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The first bytes of a file, fewer when it is shorter or unreadable.
std::string Head(const std::string& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), std::streamsize(n));
  bytes.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
  return bytes;
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsReadable(const std::string& file) { return std::ifstream(file, std::ios::binary).good(); }

// A sequencer plays standard MIDI files, bare or in a RIFF RMID wrapper.
bool LooksLikeMidi(const std::string& h) {
  return h.rfind("MThd", 0) == 0 ||
         (h.size() >= 12 && h.rfind("RIFF", 0) == 0 && h.compare(8, 4, "RMID") == 0);
}

// Reading a standard MIDI file's bytes, every step bounds-checked.
struct MidiReader {
  const std::string& b;
  size_t p, end;
  bool Has(size_t n) const { return p <= end && end - p >= n; }
  uint32_t Byte() { return uint8_t(b[p++]); }
  uint32_t Big(int n) {
    uint32_t v = 0;
    while (n--) v = (v << 8) | Byte();
    return v;
  }
  bool Var(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      if (!Has(1)) return false;
      const uint32_t c = Byte();
      v = (v << 7) | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return false;
  }
};

// The wave call plays wave files only: SDL_mixer would otherwise decode a whole MIDI or
// compressed file into memory here, stalling the event thread for a long piece.
bool LooksLikeWave(const std::string& file) {
  const std::string h = Head(file, 12);
  return h.size() == 12 && h.rfind("RIFF", 0) == 0 && h.compare(8, 4, "WAVE") == 0;
}

}  // namespace

std::vector<std::string> SdlSound::SystemSoundFonts() {
  // The small TimGM6mb loads fastest; each opened piece loads its own copy.
  return {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",
      "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
      "/usr/share/sounds/sf2/FluidR3_GS.sf2",
      "/usr/share/soundfonts/freepats-general-midi.sf2",
  };
}

std::optional<double> SdlSound::MidiSeconds(const std::string& bytes) {
  const size_t start = bytes.find("MThd");
  if (start == std::string::npos || start > 64) return std::nullopt;
  MidiReader r{bytes, start + 4, bytes.size()};
  if (!r.Has(10)) return std::nullopt;
  const uint32_t headerLength = r.Big(4);
  if (headerLength < 6) return std::nullopt;
  r.Big(2);  // format
  const uint32_t tracks = r.Big(2), division = r.Big(2);
  r.p = start + 8 + headerLength;

  std::vector<std::pair<uint64_t, uint32_t>> tempos;  // tick, microseconds per quarter
  uint64_t lastTick = 0;
  uint32_t seen = 0;
  while (seen < tracks && r.Has(8)) {
    const std::string id = bytes.substr(r.p, 4);
    r.p += 4;
    const uint32_t length = r.Big(4);
    const size_t chunkEnd = r.p + std::min<size_t>(length, r.end - r.p);
    if (id != "MTrk") {  // unknown chunks are skipped
      r.p = chunkEnd;
      continue;
    }
    ++seen;
    MidiReader t{bytes, r.p, chunkEnd};
    uint64_t tick = 0;
    uint32_t running = 0, delta = 0, n = 0;
    while (t.Var(delta) && t.Has(1)) {
      tick += delta;
      const uint32_t lead = uint8_t(bytes[t.p]);
      if (lead == 0xFF) {
        t.p++;
        if (!t.Has(1)) break;
        const uint32_t type = t.Byte();
        if (!t.Var(n) || !t.Has(n)) break;
        if (type == 0x51 && n == 3) tempos.push_back({tick, uint32_t(t.Big(3))});
        else t.p += n;
        if (type == 0x2F) break;
      } else if (lead == 0xF0 || lead == 0xF7) {
        t.p++;
        running = 0;
        if (!t.Var(n) || !t.Has(n)) break;
        t.p += n;
      } else {
        if (lead & 0x80) {
          if (lead > 0xEF) break;  // no other system message belongs in a file
          running = lead;
          t.p++;
        } else if (!running) {
          break;
        }
        const uint32_t kind = running & 0xF0;
        const size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (!t.Has(data)) break;
        t.p += data;
      }
    }
    lastTick = std::max(lastTick, tick);
    r.p = chunkEnd;
  }
  if (seen == 0) return std::nullopt;

  if (division & 0x8000) {  // SMPTE: frames per second and ticks per frame
    const int fps = -int(int8_t(division >> 8));
    const int perFrame = int(division & 0xFF);
    if (fps <= 0 || perFrame == 0) return std::nullopt;
    return double(lastTick) / ((fps == 29 ? 29.97 : fps) * perFrame);
  }
  if (division == 0) return std::nullopt;
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  double micros = 0;
  uint64_t at = 0;
  uint32_t tempo = 500000;  // 120 beats a minute until told otherwise
  for (const auto& [tick, value] : tempos) {
    if (tick >= lastTick) break;
    micros += double(tick - at) * tempo / division;
    at = tick;
    tempo = value;
  }
  micros += double(lastTick - at) * tempo / division;
  return micros / 1e6;
}

SdlSound::SdlSound() : SdlSound(Options{}) {}

SdlSound::SdlSound(Options options) : options_(std::move(options)) {}

SdlSound::~SdlSound() {
  StopWave();
  if (audio_ == Audio::Ready) {
    sdl_->Mix_HaltMusic();
    for (auto& [alias, piece] : pieces_) sdl_->Mix_FreeMusic(piece.music);
  }
  pieces_.clear();
  if (mixerStarted_) {
    sdl_->Mix_CloseAudio();
    sdl_->Mix_Quit();
  }
  if (sdlStarted_) sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::LogOnce(const std::string& what) {
  if (logged_) return;
  logged_ = true;
  std::fprintf(stderr, "brightfolio: sound: %s\n", what.c_str());
}

bool SdlSound::EnsureAudio() {
  if (audio_ != Audio::Untried) return audio_ == Audio::Ready;
  audio_ = Audio::Failed;
  std::string why;
  sdl_ = LoadSdl(why);
  if (!sdl_) {
    LogOnce("no sound library (" + why + "); sounds stay silent");
    return false;
  }

  // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads, and the
  // saver could no longer be ended by a signal.
  sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!options_.driver.empty())
    sdl_->SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, options_.driver.c_str(), SDL_HINT_OVERRIDE);
  const int started = sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (!options_.driver.empty()) sdl_->SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (started != 0) {
    LogOnce(std::string("no audio device (") + sdl_->SDL_GetError() + "); sounds stay silent");
    return false;
  }
  sdlStarted_ = true;

  for (const auto& candidate : options_.soundFonts.value_or(SystemSoundFonts()))
    if (IsReadable(candidate)) {
      soundFont_ = candidate;
      break;
    }
  // Before the device opens: the MIDI decoder looks for its soundfont then.
  if (!soundFont_.empty()) sdl_->Mix_SetSoundFonts(soundFont_.c_str());

  sdl_->Mix_Init(MIX_INIT_MID);
  mixerStarted_ = true;
  if (sdl_->Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    LogOnce(std::string("cannot open the audio device (") + sdl_->SDL_GetError() +
            "); sounds stay silent");
    sdl_->Mix_Quit();
    mixerStarted_ = false;
    return false;
  }
  audio_ = Audio::Ready;
  if (soundFont_.empty()) LogOnce("no General MIDI soundfont found; MIDI files stay silent");
  return true;
}

int SdlSound::SendCommand(const std::string& command, std::string* reply) {
  if (reply) reply->clear();
  const std::string text = Trim(command);
  const std::string lower = Lower(text);

  if (lower.rfind("open ", 0) == 0) {
    // The file name may hold blanks: the fixed tail is found from the end.
    const size_t tail = lower.rfind(kOpenTail);
    if (tail == std::string::npos || tail < 5) return kErrUnknownCommand;
    const std::string alias = lower.substr(tail + std::string(kOpenTail).size());
    std::string file = Trim(text.substr(5, tail - 5));
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
      file = file.substr(1, file.size() - 2);
    if (alias.empty() || alias.find_first_of(" \t") != std::string::npos || file.empty())
      return kErrUnknownCommand;
    return Open(file, alias);
  }

  const std::vector<std::string> w = Words(lower);
  if (w.size() == 2 && w[0] == "play") return Play(w[1]);
  if (w.size() == 2 && w[0] == "stop") return Halt(w[1]);
  if (w.size() == 2 && w[0] == "close") return Close(w[1]);
  if (w.size() == 3 && w[0] == "status" && w[2] == "mode") return Status(w[1], reply);
  // A seek stops the piece at its start; the next play starts from there.
  if (w.size() == 4 && w[0] == "seek" && w[2] == "to" && w[3] == "start") return Halt(w[1]);
  return kErrUnknownCommand;
}

int SdlSound::Open(const std::string& file, const std::string& alias) {
  if (pieces_.count(alias)) return kErrAliasInUse;
  if (!EnsureAudio()) return kErrNoAudio;
  if (soundFont_.empty()) return kErrNoMidi;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxMidiBytes || !LooksLikeMidi(Head(file, 12))) return kErrCannotLoad;
  const std::string bytes = Contents(file);
  SDL_RWops* rw = sdl_->SDL_RWFromFile(file.c_str(), "rb");
  if (!rw) return kErrCannotLoad;
  Mix_Music* music = sdl_->Mix_LoadMUSType_RW(rw, MUS_MID, 1);  // closes rw either way
  if (!music) {
    LogOnce("cannot load " + file + " (" + sdl_->SDL_GetError() + ")");
    return kErrCannotLoad;
  }
  pieces_[alias] = Piece{file, music, MidiSeconds(bytes)};
  return 0;
}

int SdlSound::Play(const std::string& alias) {
  auto it = pieces_.find(alias);
  if (it == pieces_.end()) return kErrUnknownAlias;
  if (Sounding(alias)) return 0;  // already under way
  current_ = alias;
  if (sdl_->Mix_PlayMusic(it->second.music, 0) != 0) {
    current_.clear();
    return kErrCannotPlay;
  }
  startedAt_ = std::chrono::steady_clock::now();
  return 0;
}

int SdlSound::Halt(const std::string& alias) {
  if (!pieces_.count(alias)) return kErrUnknownAlias;
  if (current_ == alias) {
    sdl_->Mix_HaltMusic();
    current_.clear();
  }
  return 0;
}

int SdlSound::Close(const std::string& alias) {
  auto it = pieces_.find(alias);
  if (it == pieces_.end()) return kErrUnknownAlias;
  Halt(alias);
  sdl_->Mix_FreeMusic(it->second.music);
  pieces_.erase(it);
  return 0;
}

int SdlSound::Status(const std::string& alias, std::string* reply) {
  if (!pieces_.count(alias)) return kErrUnknownAlias;
  if (reply) *reply = Sounding(alias) ? "playing" : "stopped";
  return 0;
}

bool SdlSound::Sounding(const std::string& alias) const {
  if (current_ != alias || !sdl_->Mix_PlayingMusic()) return false;
  const auto& length = pieces_.at(alias).seconds;
  return !length ||
         std::chrono::steady_clock::now() - startedAt_ < std::chrono::duration<double>(*length);
}

void SdlSound::StopWave() {
  if (audio_ == Audio::Ready) sdl_->Mix_HaltChannel(kWaveChannel);
  if (wave_) {
    sdl_->Mix_FreeChunk(wave_);
    wave_ = nullptr;
  }
}

bool SdlSound::WavePlaying() const {
  return audio_ == Audio::Ready && wave_ && sdl_->Mix_Playing(kWaveChannel);
}

bool SdlSound::PlayWave(const std::string& file, int flags) {
  if (file.empty()) {
    StopWave();
    return true;
  }
  if (!EnsureAudio()) return false;
  if ((flags & kSndNoStop) && WavePlaying()) return false;
  if (!LooksLikeWave(file)) return false;
  StopWave();
  Mix_Chunk* chunk = sdl_->Mix_LoadWAV_RW(sdl_->SDL_RWFromFile(file.c_str(), "rb"), 1);
  if (!chunk) {
    LogOnce("cannot load " + file + " (" + sdl_->SDL_GetError() + ")");
    return false;
  }
  if (sdl_->Mix_PlayChannelTimed(kWaveChannel, chunk, (flags & kSndLoop) ? -1 : 0, -1) < 0) {
    sdl_->Mix_FreeChunk(chunk);
    return false;
  }
  wave_ = chunk;
  return true;
}

}  // namespace bf::qt

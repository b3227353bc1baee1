// The real sound device over SDL2_mixer. SDL's dummy driver consumes audio at the pace
// of a real device without a sound card, so pieces start, run and end as they would; the
// disk driver writes what would be heard to a file, which shows that MIDI and wave
// files really make sound. Waits are bounded loops with generous limits.
#include "qt/sound/sdl_sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "catalogue/background_sound.h"
#include "settings/data_file.h"
#include "startup/window_timers.h"
#include "support/virtual_host.h"

namespace bf::qt {
namespace {

using Clock = std::chrono::steady_clock;
using test::TempDir;

const std::string kFixtures = std::string(BF_SOURCE_DIR) + "/tests/fixtures/sound/";
const std::string kMidi = kFixtures + "short.mid";  // four notes, 1.0 s
const std::string kWave = kFixtures + "short.wav";  // 0.3 s tone
const std::string kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

SdlSound::Options Dummy() { return {.driver = "dummy", .soundFonts = std::nullopt}; }

// Polls until done() holds or the limit passes; returns done() at the end.
bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
  const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

std::string Status(SdlSound& snd, const std::string& alias) {
  std::string reply = "unset";
  snd.SendCommand("status " + alias + " mode", &reply);
  return reply;
}

std::string CopyTo(const TempDir& dir, const std::string& from, const std::string& name) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return dir.Write(name, bytes);
}

// A standard MIDI file from its tracks' event bytes (delta times included).
std::string Smf(uint16_t division, const std::vector<std::string>& tracks, uint16_t format = 1) {
  auto be = [](uint32_t v, int n) {
    std::string out;
    for (int i = n - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    return out;
  };
  std::string out = "MThd" + be(6, 4) + be(format, 2) + be(uint32_t(tracks.size()), 2) +
                    be(division, 2);
  for (const auto& t : tracks) out += "MTrk" + be(uint32_t(t.size()), 4) + t;
  return out;
}

std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += char(b);
  return out;
}

const std::string kEnd = B({0x00, 0xFF, 0x2F, 0x00});
std::string Tempo(int delta, uint32_t micros) {
  return B({delta, 0xFF, 0x51, 0x03, int(micros >> 16), int((micros >> 8) & 0xFF),
            int(micros & 0xFF)});
}
// A note of 480 ticks (delta 0x83 0x60).
const std::string kNote = B({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00});

TEST(SdlSoundMidiLength, TempoMapAndTracks) {
  std::ifstream in(kMidi, std::ios::binary);
  const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string runningStatus =
      B({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x3C, 0x00, 0x00, 0x40, 0x64, 0x83, 0x60, 0x40, 0x00});
  const std::string sysex = B({0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7});
  const std::string bare = Smf(480, {kNote + kEnd});
  const std::string rmid = "RIFF" + B({int(bare.size() + 12), 0, 0, 0}) + "RMIDdata" +
                           B({int(bare.size()), 0, 0, 0}) + bare;
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<double> seconds;
  } cases[] = {
      {"fixture", fixture, 1.0},
      {"default tempo", bare, 0.5},
      {"tempo change", Smf(480, {Tempo(0, 500000) + kNote + Tempo(0, 1000000) + kNote + kEnd}),
       1.5},
      {"tempo map in another track", Smf(480, {Tempo(0, 250000) + kEnd, kNote + kNote + kEnd}),
       0.5},
      {"tempo at the very end", Smf(480, {kNote + Tempo(0, 100000) + kEnd}), 0.5},
      {"running status", Smf(480, {runningStatus + kEnd}), 1.0},
      {"sysex", Smf(480, {sysex + kNote + kEnd}), 0.5},
      {"smpte 25 fps x 40", Smf(0xE728, {B({0x8F, 0x50}) + kEnd}), 2.0},
      {"rmid wrapper", rmid, 0.5},
      {"truncated track", bare.substr(0, bare.size() - 6), 0.5},
      {"no tracks", Smf(480, {}), std::nullopt},
      {"zero division", Smf(0, {kNote + kEnd}), std::nullopt},
      {"short header", "MThd" + B({0, 0, 0, 2, 0, 0}), std::nullopt},
      {"not midi", "RIFF....WAVEfmt ", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = SdlSound::MidiSeconds(c.bytes);
    ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.what;
    if (got) {
      EXPECT_NEAR(*got, *c.seconds, 1e-9) << c.what;
    }
  }
}

// Damaged data of every length never reads past its end (run under a sanitizer to see).
TEST(SdlSoundMidiLength, EveryPrefixIsSafe) {
  const std::string full = Smf(480, {Tempo(0, 400000) + kNote + B({0x00, 0xF0, 0x01, 0xF7}) +
                                         kNote + kEnd, kNote + kEnd});
  for (size_t n = 0; n <= full.size(); ++n) {
    const auto got = SdlSound::MidiSeconds(full.substr(0, n));
    if (got) {
      EXPECT_GE(*got, 0.0) << n;
    }
  }
  EXPECT_NEAR(SdlSound::MidiSeconds(full).value(), 0.8, 1e-9);
}

class SdlSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kMidi) || !std::filesystem::exists(kWave))
      GTEST_SKIP() << "sound fixtures missing";
  }
};

// The whole command set on one piece whose path holds blanks; the piece ends by itself.
TEST_F(SdlSoundTest, SequencerCommandsRunAndThePieceEnds) {
  TempDir dir;
  const std::string file = CopyTo(dir, kMidi, "my music/a short piece.mid");
  SdlSound snd(Dummy());
  ASSERT_EQ(snd.SendCommand("open " + file + " type sequencer alias mdev_1"), 0);
  ASSERT_FALSE(snd.soundFont().empty());
  EXPECT_EQ(Status(snd, "mdev_1"), "stopped");  // never played

  const auto started = Clock::now();
  ASSERT_EQ(snd.SendCommand("play mdev_1"), 0);
  EXPECT_EQ(Status(snd, "mdev_1"), "playing");
  ASSERT_TRUE(WaitFor([&] { return Status(snd, "mdev_1") == "stopped"; }));
  // It ran at playing pace, and ended with its last track rather than after the
  // synthesiser's seconds of silent tail.
  const auto took = Clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(2000));

  ASSERT_EQ(snd.SendCommand("seek mdev_1 to start"), 0);
  ASSERT_EQ(snd.SendCommand("play mdev_1"), 0);
  EXPECT_EQ(Status(snd, "mdev_1"), "playing");
  ASSERT_EQ(snd.SendCommand("stop mdev_1"), 0);
  EXPECT_EQ(Status(snd, "mdev_1"), "stopped");
  ASSERT_EQ(snd.SendCommand("close mdev_1"), 0);

  std::string reply = "unset";
  EXPECT_EQ(snd.SendCommand("status mdev_1 mode", &reply), SdlSound::kErrUnknownAlias);
  EXPECT_EQ(reply, "");
}

// A seek while the piece plays stops it; the next play starts it again.
TEST_F(SdlSoundTest, SeekStopsAPlayingPiece) {
  SdlSound snd(Dummy());
  ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias m"), 0);
  ASSERT_EQ(snd.SendCommand("play m"), 0);
  ASSERT_EQ(snd.SendCommand("seek m to start"), 0);
  EXPECT_EQ(Status(snd, "m"), "stopped");
  ASSERT_EQ(snd.SendCommand("play m"), 0);
  EXPECT_EQ(Status(snd, "m"), "playing");
}

// Two aliases open at once; there is one music channel, so the second to play takes it.
TEST_F(SdlSoundTest, TwoAliasesOpenOnePlays) {
  SdlSound snd(Dummy());
  ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias mdev_1"), 0);
  ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias mdev_2"), 0);
  ASSERT_EQ(snd.SendCommand("play mdev_1"), 0);
  EXPECT_EQ(Status(snd, "mdev_1"), "playing");
  EXPECT_EQ(Status(snd, "mdev_2"), "stopped");
  ASSERT_EQ(snd.SendCommand("play mdev_2"), 0);
  EXPECT_EQ(Status(snd, "mdev_1"), "stopped");
  EXPECT_EQ(Status(snd, "mdev_2"), "playing");
  // Stopping and closing the silent one leaves the other playing.
  EXPECT_EQ(snd.SendCommand("stop mdev_1"), 0);
  EXPECT_EQ(snd.SendCommand("close mdev_1"), 0);
  EXPECT_EQ(Status(snd, "mdev_2"), "playing");
}

TEST_F(SdlSoundTest, CommandTextsAndTheirErrors) {
  TempDir dir;
  const std::string blanks = CopyTo(dir, kMidi, "two  blanks .mid");
  const std::string notMidi = CopyTo(dir, kWave, "tone.mid");
  SdlSound snd(Dummy());
  struct Case {
    std::string command;
    int result;
  } cases[] = {
      {"open " + kMidi + " type sequencer alias a", 0},
      {"open " + kMidi + " type sequencer alias a", SdlSound::kErrAliasInUse},
      {"OPEN " + blanks + " TYPE Sequencer ALIAS B", 0},
      {"open \"" + kMidi + "\" type sequencer alias c", 0},
      {"  play b  ", 0},
      {"status B mode", 0},
      {"open " + dir.path() + "missing.mid type sequencer alias d", SdlSound::kErrCannotLoad},
      {"open " + notMidi + " type sequencer alias e", SdlSound::kErrCannotLoad},
      {"open " + kMidi + " type sequencer alias", SdlSound::kErrUnknownCommand},
      {"open type sequencer alias f", SdlSound::kErrUnknownCommand},
      {"open " + kMidi, SdlSound::kErrUnknownCommand},
      {"", SdlSound::kErrUnknownCommand},
      {"fly a", SdlSound::kErrUnknownCommand},
      {"play", SdlSound::kErrUnknownCommand},
      {"play d", SdlSound::kErrUnknownAlias},
      {"stop zz", SdlSound::kErrUnknownAlias},
      {"close zz", SdlSound::kErrUnknownAlias},
      {"seek zz to start", SdlSound::kErrUnknownAlias},
      {"seek a to end", SdlSound::kErrUnknownCommand},
      {"status a position", SdlSound::kErrUnknownCommand},
      {"close a", 0},
      {"close a", SdlSound::kErrUnknownAlias},
  };
  for (const auto& c : cases) EXPECT_EQ(snd.SendCommand(c.command), c.result) << c.command;
  EXPECT_EQ(Status(snd, "b"), "playing");
}

TEST_F(SdlSoundTest, WaveCallFlags) {
  SdlSound snd(Dummy());
  const int once = kSndAsync | kSndNoDefault | kSndNoStop;
  ASSERT_TRUE(snd.PlayWave(kWave, once));
  EXPECT_TRUE(snd.WavePlaying());
  EXPECT_FALSE(snd.PlayWave(kWave, once)) << "no-stop must not interrupt a playing wave";
  EXPECT_TRUE(snd.PlayWave(kWave, kSndAsync | kSndNoDefault)) << "without no-stop it restarts";
  ASSERT_TRUE(WaitFor([&] { return !snd.WavePlaying(); }, 5));
  EXPECT_TRUE(snd.PlayWave(kWave, once)) << "after the end no-stop no longer refuses";

  ASSERT_TRUE(snd.PlayWave(kWave, kSndAsync | kSndNoDefault | kSndLoop));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // past 0.3 s
  EXPECT_TRUE(snd.WavePlaying()) << "a repeating wave keeps playing";
  EXPECT_TRUE(snd.PlayWave("", kSndAsync));
  EXPECT_FALSE(snd.WavePlaying());

  TempDir dir;
  EXPECT_FALSE(snd.PlayWave(dir.path() + "missing.wav", once));
  EXPECT_FALSE(snd.PlayWave(kMidi, once)) << "the wave call plays wave files only";
  EXPECT_FALSE(snd.WavePlaying());
}

// Stopping before anything was played opens no device.
TEST_F(SdlSoundTest, StoppingNothingOpensNothing) {
  SdlSound snd(Dummy());
  EXPECT_TRUE(snd.PlayWave("", kSndAsync));
  EXPECT_EQ(snd.SendCommand("stop mdev_1"), SdlSound::kErrUnknownAlias);
  EXPECT_EQ(snd.SendCommand("close mdev_2"), SdlSound::kErrUnknownAlias);
  EXPECT_FALSE(snd.audioOpen());
}

TEST_F(SdlSoundTest, WithoutSoundfontMidiIsSilentAndWavesStillPlay) {
  SdlSound snd({.driver = "dummy", .soundFonts = std::vector<std::string>{"/nonexistent/gm.sf2"}});
  EXPECT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias mdev_1"), SdlSound::kErrNoMidi);
  EXPECT_NE(snd.SendCommand("play mdev_1"), 0);
  std::string reply = "unset";
  EXPECT_NE(snd.SendCommand("status mdev_1 mode", &reply), 0);
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(snd.soundFont().empty());
  EXPECT_TRUE(snd.audioOpen());
  EXPECT_TRUE(snd.PlayWave(kWave, kSndAsync | kSndNoDefault));
}

TEST_F(SdlSoundTest, FirstReadableSoundfontIsUsed) {
  if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << kTimGM << " not installed";
  SdlSound snd({.driver = "dummy", .soundFonts = std::vector<std::string>{"/nonexistent/gm.sf2", kTimGM}});
  ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias m"), 0);
  EXPECT_EQ(snd.soundFont(), kTimGM);
}

TEST_F(SdlSoundTest, WithoutAudioDeviceEverythingIsSilentAndQuick) {
  const auto started = Clock::now();
  {
    SdlSound snd({.driver = "no-such-driver", .soundFonts = std::nullopt});
    EXPECT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias m"), SdlSound::kErrNoAudio);
    EXPECT_NE(snd.SendCommand("play m"), 0);
    EXPECT_FALSE(snd.PlayWave(kWave, kSndAsync | kSndNoDefault));
    EXPECT_FALSE(snd.WavePlaying());
    EXPECT_FALSE(snd.audioOpen());
    // Not retried on every call.
    EXPECT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias m"), SdlSound::kErrNoAudio);
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  // The failed start left nothing behind for the next device.
  SdlSound next(Dummy());
  EXPECT_TRUE(next.PlayWave(kWave, kSndAsync));
}

TEST_F(SdlSoundTest, ShutdownWhilePlayingReturns) {
  const auto started = Clock::now();
  {
    SdlSound snd(Dummy());
    ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias mdev_1"), 0);
    ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias mdev_2"), 0);
    ASSERT_EQ(snd.SendCommand("play mdev_1"), 0);
    ASSERT_TRUE(snd.PlayWave(kWave, kSndAsync | kSndLoop));
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

// The repeat logic over the real device: once the piece has ended, the repeat tick sees
// "stopped" and starts it again.
TEST_F(SdlSoundTest, RepeatTickRestartsAnEndedPiece) {
  test::VirtualHost host;
  Settings s;
  s.SettingsDir = host.SettingsDir();
  DataRecord record;
  BackupFlags flags;
  DataFile data(host.files, host.messages, s, record, flags);
  SettingsStore store(host.profile, host.files, host.messages, host.desktop, s, data);
  Timer midiRepeat = MakeTimer(host.pump.timers(), form1_timers::kMidiRepeat);
  SdlSound snd(Dummy());
  BackgroundSound sound(snd, host.messages, host.files, s, store, midiRepeat);

  sound.OpenMidi(kMidi);
  sound.PlaySound(kMidi, 1);
  ASSERT_EQ(Status(snd, "mdev_1"), "playing");
  ASSERT_TRUE(midiRepeat.enabled());
  ASSERT_TRUE(WaitFor([&] { return Status(snd, "mdev_1") == "stopped"; }));
  sound.RepeatMidi();
  EXPECT_EQ(Status(snd, "mdev_1"), "playing");
  sound.StopSound(true, true);
  EXPECT_FALSE(midiRepeat.enabled());
  std::string reply;
  EXPECT_NE(snd.SendCommand("status mdev_1 mode", &reply), 0) << "closed";
  EXPECT_TRUE(host.messages.shown.empty());
}

// Signed 16-bit samples of a raw render; the mixer opens in that format.
struct Loudness {
  double rms = 0;
  int peak = 0;
};

Loudness Measure(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Loudness l;
  double sum = 0;
  const size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    sum += double(v) * v;
    l.peak = std::max(l.peak, std::abs(int(v)));
  }
  if (n) l.rms = std::sqrt(sum / double(n));
  return l;
}

// Both kinds of sound reach the output: rendered through the disk driver, the file
// holds a clearly audible signal.
TEST_F(SdlSoundTest, DiskRenderIsNotSilent) {
  struct Case {
    const char* what;
    bool midi;
  } cases[] = {{"midi", true}, {"wave", false}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir.path() + "render.raw";
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", out.c_str(), 1), 0);
    {
      SdlSound snd({.driver = "disk", .soundFonts = std::nullopt});
      if (c.midi) {
        ASSERT_EQ(snd.SendCommand("open " + kMidi + " type sequencer alias m"), 0) << c.what;
        ASSERT_EQ(snd.SendCommand("play m"), 0);
        ASSERT_TRUE(WaitFor([&] { return Status(snd, "m") == "stopped"; })) << c.what;
      } else {
        ASSERT_TRUE(snd.PlayWave(kWave, kSndAsync | kSndNoDefault)) << c.what;
        ASSERT_TRUE(WaitFor([&] { return !snd.WavePlaying(); })) << c.what;
      }
    }
    unsetenv("SDL_DISKAUDIOFILE");
    const Loudness l = Measure(out);
    EXPECT_GT(l.peak, 1000) << c.what;
    EXPECT_GT(l.rms, 100.0) << c.what;
  }
}

}  // namespace
}  // namespace bf::qt

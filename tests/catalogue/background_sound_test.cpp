// Background sound on the virtual host: the commands and wave calls reach a recording
// device, the repeat timer runs on the virtual clock, and the sound settings come from a
// real tovan.INI through the settings store.
#include "catalogue/background_sound.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "settings/data_file.h"
#include "startup/window_timers.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf {
namespace {

using test::VirtualHost;
using Commands = std::vector<std::string>;
using States = std::array<int16_t, 2>;

struct Rig : test::StoreRig {
  Timer midiRepeat = MakeTimer(host.pump.timers(), form1_timers::kMidiRepeat);
  BackgroundSound sound{host.sound, host.messages, host.files, s, store, midiRepeat};

  Rig() { s.SettingsDir = host.SettingsDir(); }
  // A sound file that exists (its contents do not matter to the recording device).
  std::string File(const std::string& name) { return host.dir.Write("sounds/" + name, "x"); }
  std::string Missing(const std::string& name) { return host.dir.path() + "gone/" + name; }
  const Commands& commands() const { return host.sound.commands; }
};

std::string Open(const std::string& file, int alias) {
  return "open " + file + " type sequencer alias mdev_" + std::to_string(alias);
}

TEST(BackgroundSoundTest, MidiIsTheLastThreeCharactersWithoutCase) {
  struct Case {
    const char* name;
    bool midi;
  } cases[] = {
      {"A.MID", true},       {"a.mid", true},      {"/x/Song.Mid", true}, {"SONG.MIDI", false},
      {"song.wav", false},   {"mid", true},        {"id", false},         {"", false},
      {"pyramid", true},     {"a.mid ", false},    {"/my music/a b.mid", true},
  };
  for (const auto& c : cases) EXPECT_EQ(BackgroundSound::IsMidi(c.name), c.midi) << c.name;
}

// A.MID and a.mid go to the sequencer; SONG.MIDI goes to the wave call.
TEST(BackgroundSoundTest, FileNameDecidesBetweenSequencerAndWave) {
  Rig r;
  const std::string upper = r.File("A.MID"), lower = r.File("a.mid"), midi4 = r.File("SONG.MIDI");
  r.sound.OpenMidi(upper);
  r.sound.PlaySound(upper, 0);
  r.sound.StopSound(false, true);
  r.sound.OpenMidi(lower);
  r.sound.PlaySound(lower, 0);
  r.sound.StopSound(false, true);
  r.sound.OpenMidi(midi4);  // not MIDI by name: ignored
  r.sound.PlaySound(midi4, 0);
  EXPECT_EQ(r.commands(), (Commands{Open(upper, 1), "play mdev_1", "stop mdev_1", "close mdev_1",
                                    Open(lower, 1), "play mdev_1", "stop mdev_1", "close mdev_1"}));
  ASSERT_EQ(r.host.sound.waves.size(), 3u);
  EXPECT_EQ(r.host.sound.waves.back(), (std::pair<std::string, int>{midi4, 1 + 2 + 16}));
}

TEST(BackgroundSoundTest, WaveFlagsAddRepeatOnlyForOne) {
  struct Case {
    int16_t repeat;
    int flags;
  } cases[] = {{0, 19}, {1, 27}, {2, 19}, {-1, 19}};
  for (const auto& c : cases) {
    Rig r;
    const std::string wav = r.File("chime.wav");
    r.sound.PlaySound(wav, c.repeat);
    ASSERT_EQ(r.host.sound.waves.size(), 1u) << c.repeat;
    EXPECT_EQ(r.host.sound.waves[0].first, wav);
    EXPECT_EQ(r.host.sound.waves[0].second, c.flags) << c.repeat;
    EXPECT_TRUE(r.commands().empty());
    EXPECT_FALSE(r.midiRepeat.enabled());
  }
}

// With sound switched off nothing is opened or played and no message appears, even
// when both aliases are taken (which would otherwise give both error messages).
TEST(BackgroundSoundTest, SoundOffSilencesEverythingWithoutMessages) {
  Rig r;
  const std::string mid = r.File("a.mid"), wav = r.File("b.wav");
  r.host.WriteIni("[csound]\nSoundOff=1\nimg.jpg=" + mid + "\nFlag1_img.jpg=1\n");
  r.s.SoundOff = 1;
  EXPECT_EQ(r.sound.FindSoundForImage("img.jpg"), "");
  r.sound.MidiDeviceState = {2, 1};
  r.sound.OpenMidi(mid);
  r.sound.PlaySound(mid, 1);
  r.sound.PlaySound(wav, 1);
  r.sound.MidiDeviceState = {0, 0};
  r.sound.PlaySound(mid, 1);  // no opened alias: would be "Can not play"
  EXPECT_TRUE(r.commands().empty());
  EXPECT_TRUE(r.host.sound.waves.empty());
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.midiRepeat.enabled());
}

// Stopping does not look at the switch: a saver that ends still closes what is open.
TEST(BackgroundSoundTest, StopIgnoresSoundOff) {
  Rig r;
  r.s.SoundOff = 1;
  r.sound.MidiDeviceState = {2, 1};
  r.midiRepeat.SetEnabled(true);
  r.sound.StopSound(true, true);
  EXPECT_EQ(r.commands(),
            (Commands{"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2"}));
  EXPECT_EQ(r.host.sound.waves, (std::vector<std::pair<std::string, int>>{{"", 1}}));
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
  EXPECT_FALSE(r.midiRepeat.enabled());
}

TEST(BackgroundSoundTest, EmptyOrMissingFileDoesNothing) {
  Rig r;
  const std::string gone = r.Missing("x.wav"), goneMid = r.Missing("x.mid");
  r.sound.PlaySound("", 1);
  r.sound.PlaySound(gone, 1);
  r.sound.PlaySound(goneMid, 1);  // nothing opened, yet no "Can not play": it is missing
  EXPECT_TRUE(r.commands().empty());
  EXPECT_TRUE(r.host.sound.waves.empty());
  EXPECT_TRUE(r.host.messages.shown.empty());
  EXPECT_FALSE(r.midiRepeat.enabled());
}

// Three cycles of the slideshow with a MIDI sound each: the next piece opens on the free
// alias while the current one plays; the stop closes only the alias that plays.
TEST(BackgroundSoundTest, CyclesAlternateAliasesAndCloseOnlyThePlayingOne) {
  Rig r;
  const std::string a = r.File("a.mid"), b = r.File("b.mid"), c = r.File("c.mid");
  r.host.WriteIni("[csound]\n1.jpg=" + a + "\n2.jpg=" + b + "\n3.jpg=" + c + "\n");
  struct Step {
    const char* image;
    std::string file;
    States afterFind, afterStop, afterPlay;
  } steps[] = {
      {"1.jpg", a, {1, 0}, {1, 0}, {2, 0}},
      {"2.jpg", b, {2, 1}, {0, 1}, {0, 2}},
      {"3.jpg", c, {1, 2}, {1, 0}, {2, 0}},
  };
  bool first = true;
  for (const auto& st : steps) {
    EXPECT_EQ(r.sound.FindSoundForImage(st.image), st.file);
    EXPECT_EQ(r.sound.MidiDeviceState, st.afterFind) << st.image;
    if (!first) r.sound.StopSound(false, true);
    EXPECT_EQ(r.sound.MidiDeviceState, st.afterStop) << st.image;
    r.sound.PlaySound(st.file, 0);
    EXPECT_EQ(r.sound.MidiDeviceState, st.afterPlay) << st.image;
    first = false;
  }
  EXPECT_EQ(r.commands(), (Commands{Open(a, 1), "play mdev_1",                       //
                                    Open(b, 2), "stop mdev_1", "close mdev_1",      //
                                    "play mdev_2",                                  //
                                    Open(c, 1), "stop mdev_2", "close mdev_2",      //
                                    "play mdev_1"}));
  // Each stop silences the wave call first.
  EXPECT_EQ(r.host.sound.waves, (std::vector<std::pair<std::string, int>>{{"", 1}, {"", 1}}));
  EXPECT_TRUE(r.host.messages.shown.empty());
}

// An opened alias that never played survives a plain stop; only closing all ends it.
TEST(BackgroundSoundTest, OpenedAliasClosesOnlyWithCloseAll) {
  Rig r;
  const std::string a = r.File("a.mid");
  r.sound.OpenMidi(a);
  r.sound.StopSound(false, true);
  r.sound.StopSound(false, false);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{1, 0}));
  EXPECT_EQ(r.commands(), (Commands{Open(a, 1)}));
  r.sound.StopSound(true, false);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
  EXPECT_EQ(r.commands(), (Commands{Open(a, 1), "stop mdev_1", "close mdev_1", "stop mdev_2",
                                    "close mdev_2"}));
}

// A MIDI file that does not exist is still "opened": after two of them the next MIDI
// file finds both aliases taken and is refused with the message, changing nothing.
TEST(BackgroundSoundTest, MissingFilesHoldTheirAliasesUntilBothAreTaken) {
  Rig r;
  const std::string m1 = r.Missing("one.mid"), m2 = r.Missing("two.mid"), c = r.File("c.mid");
  r.host.WriteIni("[csound]\n1.jpg=" + m1 + "\n2.jpg=" + m2 + "\n3.jpg=" + c + "\n");
  EXPECT_EQ(r.sound.FindSoundForImage("1.jpg"), m1);
  r.sound.PlaySound(m1, 1);
  EXPECT_EQ(r.sound.FindSoundForImage("2.jpg"), m2);
  r.sound.StopSound(false, true);
  r.sound.PlaySound(m2, 1);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{1, 1}));
  EXPECT_TRUE(r.host.messages.shown.empty());

  EXPECT_EQ(r.sound.FindSoundForImage("3.jpg"), c);
  EXPECT_EQ(r.commands(), (Commands{Open(m1, 1), Open(m2, 2)}));
  EXPECT_EQ(r.sound.MidiDeviceState, (States{1, 1}));
  ASSERT_EQ(r.host.messages.shown.size(), 1u);
  EXPECT_EQ(r.host.messages.shown[0].text, "Internal Error; Can not load" + c);
  EXPECT_EQ(r.host.messages.shown[0].title, kProgramTitle);
  EXPECT_EQ(r.host.messages.shown[0].buttons, MsgButtons::Ok);
  EXPECT_FALSE(r.midiRepeat.enabled());

  // The closing stop frees both.
  r.sound.StopSound(true, true);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
}

// After one missing piece holds mdev_1, playing the next image's piece (opened on
// mdev_2) plays the first opened alias, mdev_1: silence for that image. The stop after
// it frees mdev_1, and the image after that plays its own piece there, while mdev_2
// keeps the skipped one until a closing stop.
TEST(BackgroundSoundTest, PlayTakesTheFirstOpenedAliasAfterAMissingFile) {
  Rig r;
  const std::string gone = r.Missing("gone.mid"), b = r.File("b.mid"), c = r.File("c.mid");
  r.sound.OpenMidi(gone);
  r.sound.PlaySound(gone, 0);
  r.sound.OpenMidi(b);
  r.sound.StopSound(false, true);
  r.sound.PlaySound(b, 0);
  EXPECT_EQ(r.commands(), (Commands{Open(gone, 1), Open(b, 2), "play mdev_1"}));
  EXPECT_EQ(r.sound.MidiDeviceState, (States{2, 1}));
  r.sound.OpenMidi(c);  // both in use: it cannot be opened
  r.sound.StopSound(false, true);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 1}));
  r.sound.OpenMidi(c);
  r.sound.PlaySound(c, 0);
  EXPECT_EQ(r.commands(), (Commands{Open(gone, 1), Open(b, 2), "play mdev_1", "stop mdev_1",
                                    "close mdev_1", Open(c, 1), "play mdev_1"}));
  EXPECT_EQ(r.sound.MidiDeviceState, (States{2, 1}));
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{"Internal Error; Can not load" + c}));
  r.sound.StopSound(true, true);
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
}

TEST(BackgroundSoundTest, PlayWithoutOpenedAliasShowsMessageAndStillArmsRepeat) {
  Rig r;
  const std::string a = r.File("a.mid");
  r.sound.PlaySound(a, 1);
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{"Internal Error; Can not play" + a}));
  EXPECT_TRUE(r.commands().empty());
  EXPECT_TRUE(r.midiRepeat.enabled());
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
}

// Advances the virtual clock through due timers until it has moved by ms.
void RunFor(VirtualHost& host, int64_t ms) {
  const int64_t before = host.pump.deadlineMs;
  host.pump.deadlineMs = host.clock.NowMs() + ms;
  try {
    while (true) host.pump.WaitForEvents();
  } catch (const test::NothingToDo&) {
  }
  host.clock.AdvanceTo(host.pump.deadlineMs * 1000);
  host.pump.deadlineMs = before;
}

// A repeating piece is restarted from its start within a second of the device saying
// it has stopped; while it plays, only its status is asked.
TEST(BackgroundSoundTest, RepeatingMidiRestartsWithinASecondOfEnding) {
  Rig r;
  const std::string a = r.File("a.mid");
  r.sound.OpenMidi(a);
  r.sound.PlaySound(a, 1);
  ASSERT_TRUE(r.midiRepeat.enabled());
  r.host.sound.commands.clear();

  RunFor(r.host, 3500);
  EXPECT_EQ(r.commands(), (Commands(3, "status mdev_1 mode")));

  r.host.sound.statusReply = "stopped";
  const int64_t endedMs = r.host.clock.NowMs();
  r.host.sound.commands.clear();
  int64_t restartedMs = -1;
  r.host.pump.deadlineMs = endedMs + 5000;
  while (restartedMs < 0 && r.host.clock.NowMs() < endedMs + 5000) {
    r.host.pump.WaitForEvents();
    if (!r.commands().empty() && r.commands().back() == "play mdev_1")
      restartedMs = r.host.clock.NowMs();
  }
  ASSERT_GE(restartedMs, 0);
  EXPECT_LE(restartedMs - endedMs, 1000);
  EXPECT_EQ(r.commands(),
            (Commands{"status mdev_1 mode", "seek mdev_1 to start", "play mdev_1"}));
  EXPECT_EQ(r.sound.MidiDeviceState, (States{2, 0}));

  // The stop of the next image change ends the repeating.
  r.sound.StopSound(false, true);
  r.host.sound.commands.clear();
  RunFor(r.host, 5000);
  EXPECT_TRUE(r.commands().empty());
}

TEST(BackgroundSoundTest, RepeatLooksAtTheFirstSevenCharactersOfTheReply) {
  struct Case {
    const char* reply;
    bool restart;
  } cases[] = {{"stopped", true},  {"stopped and more", true}, {"playing", false},
               {"stoppe", false},  {"", false},                {"STOPPED", false},
               {"paused", false},  {"not ready", false},       {" stopped", false}};
  for (const auto& c : cases) {
    Rig r;
    r.sound.MidiDeviceState = {0, 2};
    r.host.sound.statusReply = c.reply;
    r.sound.RepeatMidi();
    Commands want{"status mdev_2 mode"};
    if (c.restart) want.insert(want.end(), {"seek mdev_2 to start", "play mdev_2"});
    EXPECT_EQ(r.commands(), want) << '"' << c.reply << '"';
  }
}

TEST(BackgroundSoundTest, RepeatWithNothingPlayingSendsNothing) {
  for (States st : {States{0, 0}, States{1, 1}, States{1, 0}}) {
    Rig r;
    r.sound.MidiDeviceState = st;
    r.host.sound.statusReply = "stopped";
    r.sound.RepeatMidi();
    EXPECT_TRUE(r.commands().empty());
  }
}

// The timer's handler belongs to the sound unit from construction on.
TEST(BackgroundSoundTest, Timer11DrivesTheRepeat) {
  Rig r;
  r.sound.MidiDeviceState = {2, 0};
  r.midiRepeat.SetEnabled(true);
  RunFor(r.host, 1000);
  EXPECT_EQ(r.commands(), (Commands{"status mdev_1 mode"}));
}

// One sound for all images: found for every image without the per-image keys, read from
// the settings file once, and opened each time on the free alias.
TEST(BackgroundSoundTest, AllImagesSoundServesEveryImage) {
  Rig r;
  const std::string all = r.File("all.mid"), own = r.File("own.mid");
  r.host.WriteIni("[csound]\nAllImageFiles=" + all + "\n2.jpg=" + own + "\n");
  EXPECT_EQ(r.sound.FindSoundForImage("1.jpg"), all);
  EXPECT_EQ(r.s.AllImagesSound, all);
  r.sound.PlaySound(all, 0);
  r.host.WriteIni("[csound]\n2.jpg=" + own + "\n");  // no longer read
  EXPECT_EQ(r.sound.FindSoundForImage("2.jpg"), all);
  r.sound.StopSound(false, true);
  r.sound.PlaySound(all, 0);
  EXPECT_EQ(r.commands(), (Commands{Open(all, 1), "play mdev_1", Open(all, 2), "stop mdev_1",
                                    "close mdev_1", "play mdev_2"}));
}

TEST(BackgroundSoundTest, NoSoundForImageOpensNothing) {
  Rig r;
  const std::string wav = r.File("w.wav");
  r.host.WriteIni("[csound]\n2.jpg=" + wav + "\n");
  EXPECT_EQ(r.sound.FindSoundForImage("1.jpg"), "");
  EXPECT_EQ(r.sound.FindSoundForImage("2.jpg"), wav);  // a wave file is not pre-opened
  EXPECT_TRUE(r.commands().empty());
  EXPECT_TRUE(r.host.sound.waves.empty());
  EXPECT_EQ(r.sound.MidiDeviceState, (States{0, 0}));
}

// A device that throws is the same as one that fails: nothing escapes to the event
// loop and the states move on as if the commands had worked.
struct ThrowingSound : SoundDevice {
  int SendCommand(const std::string& command, std::string*) override {
    commands.push_back(command);
    throw std::runtime_error("device gone");
  }
  bool PlayWave(const std::string&, int) override { throw std::runtime_error("device gone"); }
  Commands commands;
};

TEST(BackgroundSoundTest, DeviceFailuresAreIgnored) {
  Rig r;
  ThrowingSound dev;
  BackgroundSound sound{dev, r.host.messages, r.host.files, r.s, r.store, r.midiRepeat};
  const std::string a = r.File("a.mid"), w = r.File("w.wav");
  EXPECT_NO_THROW({
    sound.OpenMidi(a);
    sound.PlaySound(a, 1);
    sound.PlaySound(w, 0);
    sound.RepeatMidi();
  });
  EXPECT_EQ(sound.MidiDeviceState, (States{2, 0}));
  EXPECT_TRUE(r.midiRepeat.enabled());
  EXPECT_NO_THROW(sound.StopSound(true, true));
  EXPECT_EQ(sound.MidiDeviceState, (States{0, 0}));
  EXPECT_EQ(dev.commands, (Commands{Open(a, 1), "play mdev_1", "status mdev_1 mode",
                                    "stop mdev_1", "close mdev_1", "stop mdev_2",
                                    "close mdev_2"}));
}

}  // namespace
}  // namespace bf

// Writes the settings file and the password file over and over, until it is killed.
//   write_driver FOLDER             through the settings store and the data file, one
//                                   key and the password record a round
//   write_driver FOLDER --ok        through the settings window: each round opens it,
//                                   sets every control it stores from the round's
//                                   number and presses OK (the real dialog on forms in
//                                   memory, the real files in FOLDER)
// Each prints the number of each round. Besides:
//   write_driver FOLDER --once | --ok-once   one round, for the files to start from
//   write_driver FOLDER --check      reads both files back and prints what they hold
//   write_driver FOLDER --ok-check   the same for OK's files: the round the settings
//                                    file belongs to, or the keys of another round
//   write_driver FOLDER --start      what a start of the program does with the files
//                                    killed writes left
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/options.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "settings/data_file.h"
#include "settings/file_names.h"
#include "settings/settings.h"
#include "support/folder_desktop.h"
#include "support/virtual_host.h"

namespace {

class PrintedMessages : public bf::Messages {
 public:
  bf::MsgAnswer Show(const std::string& text, const std::string&, bf::MsgButtons,
                     bf::MsgIcon) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return bf::MsgAnswer::Ok;
  }
};

// What the settings window stores in round r: every value follows from r % 50, so
// keys from two rounds cannot pass for one.
struct OkRound {
  explicit OkRound(unsigned r) : k(int(r % 50)) {}
  int k;
  int DisplayTime() const { return 2 + k; }
  int Speed() const { return 1 + k % 10; }
  bool Random() const { return k % 2 == 1; }
  bool Enlarge() const { return k % 3 == 0; }
  bool Protected() const { return k % 4 < 2; }
  int Box() const { return 1 + k % 16; }  // one effect box alone
  // The [tovan] keys OK writes, as stored.
  std::vector<std::pair<std::string, std::string>> Keys() const {
    using bf::SettingsStore;
    const bf::EffectBox& box = bf::EffectBoxes()[size_t(Box())];
    std::vector<std::pair<std::string, std::string>> keys = {
        {"DelayOption", SettingsStore::NumberText(DisplayTime())},
        {"DelayFactor", SettingsStore::NumberText(Speed())},
        {"ImgOrder", SettingsStore::NumberText(Random() ? 2 : 1)},
        {"SeOption", SettingsStore::NumberText(box.single)},
        {"EnlargeImage", SettingsStore::NumberText(Enlarge() ? 1 : 0)}};
    for (int slot = 0; slot < bf::EffectCount; ++slot) {
      const bool on = std::find(box.covers.begin(), box.covers.end(), slot) != box.covers.end();
      keys.push_back({SettingsStore::SlotKey(slot), SettingsStore::NumberText(on ? -1 : 0)});
    }
    return keys;
  }
};

// The settings window over forms in memory and the real files of one folder.
struct Window {
  explicit Window(const std::string& folder) {
    desktop.settingsFolder = folder;
    settings.SettingsDir = store.SettingsFolder();
  }
  bf::test::VirtualClock clock;
  bf::test::VirtualPump pump{clock};
  bf::LocalFiles files;
  bf::IniProfile profile{files};
  PrintedMessages messages;
  bf::test::RecordingLauncher launcher;
  bf::test::VirtualDesktop desktop;
  bf::test::VirtualForms forms{desktop};
  bf::test::VirtualWindow window{pump};
  bf::test::FakeImaging imaging{clock};
  bf::test::RecordingSound sound;
  bf::test::SeededUniform uniform;
  bf::test::RecordingWallpaper wallpaper;
  bf::test::RecordingFailures failures;
  bf::Platform platform{clock,   pump,  profile,   files,    messages, launcher, desktop,
                        window,  imaging, sound,   uniform,  wallpaper, failures, &forms};
  bf::Settings settings;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile data{files, messages, settings, record, flags};
  bf::SettingsStore store{profile, files, messages, desktop, settings, data};
  bf::Options options{platform, store, data};

  void PressOk(unsigned r) {
    const OkRound round(r);
    store.LoadSettings(settings.SettingsDir);
    store.ReadEffectFlags();
    if (!options.Open()) std::exit(3);
    bf::test::VirtualForm& f = *forms.Find("Options");
    auto tick = [&f](const std::string& box, bool on) {
      if ((f.Value(box) == 1) != on) f.Click(box);
    };
    f.Scroll("HScroll1", round.DisplayTime());
    f.Scroll("HScroll2", round.Speed());
    f.Click(round.Random() ? "Ord_Rand_Opt" : "Ord_Alpha_Opt");
    tick("EnlargeImageCheck", round.Enlarge());
    tick("SetProt", round.Protected());
    tick(bf::EffectBoxName(bf::kBoxNone), true);
    tick(bf::EffectBoxName(round.Box()), true);
    f.Click("OK_button");
    if (options.IsOpen()) std::exit(4);
  }

  // "round K" when the settings file holds round K's keys, else what differs.
  std::string OkState() {
    const std::string ini = store.FileInSettings(bf::kSettingsFile);
    const auto shown = profile.Read("tovan", "DelayOption", ini);
    if (!shown) return "no DelayOption";
    const int k = bf::SettingsStore::ParseNumber(*shown, -1) - 2;
    if (k < 0 || k >= 50) return "DelayOption " + *shown;
    std::string odd;
    for (const auto& [key, value] : OkRound(unsigned(k)).Keys()) {
      const auto stored = profile.Read("tovan", key, ini);
      // The profile gives values trimmed; the stored text has its blank for the sign.
      std::string want = value;
      want.erase(0, want.find_first_not_of(' '));
      if (stored.value_or("(missing)") != want) odd += " " + key + "=" + stored.value_or("(missing)");
    }
    return odd.empty() ? "round " + std::to_string(k) : "half-applied:" + odd;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode.rfind("--ok", 0) == 0 || mode == "--start") {
    Window w(argv[1]);
    if (mode == "--start") {
      w.store.RemoveStaleTemporaries();
      return 0;
    }
    if (mode == "--ok-check") {
      w.data.ReadDataFile();
      std::printf("%s Password %s\n", w.OkState().c_str(), w.record.Password.c_str());
      return 0;
    }
    // A password to protect with, so that the protection box is stored as ticked.
    w.record.Password = "pw";
    if (!w.data.Exists()) w.data.WriteDataFile();
    for (unsigned round = 0;; ++round) {
      w.PressOk(round);
      std::printf("%u\n", round);
      std::fflush(stdout);
      if (mode == "--ok-once") return 0;
    }
  }

  bf::LocalFiles files;
  bf::IniProfile profile(files);
  PrintedMessages messages;
  bf::test::FolderDesktop desktop(argv[1]);
  bf::Settings settings;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile data(files, messages, settings, record, flags);
  bf::SettingsStore store(profile, files, messages, desktop, settings, data);
  settings.SettingsDir = store.SettingsFolder();

  if (mode == "--check") {
    store.LoadSettings(settings.SettingsDir);
    data.ReadDataFile();
    std::printf("DelayOption %d Password %s PassProt %d\n", settings.DelayOption,
                record.Password.c_str(), record.PassProt);
    return 0;
  }
  for (unsigned round = 0;; ++round) {
    // Values of several lengths, so that a torn write could not pass for a whole one.
    settings.DelayOption = int16_t(2 + round % 50);
    store.Save({&bf::Settings::DelayOption});
    record.Password = "pw" + std::string(1 + round % 7, char('a' + round % 26));
    record.PassProt = 1;
    data.WriteDataFile();
    std::printf("%u\n", round);
    std::fflush(stdout);
    if (mode == "--once") return 0;
  }
}

// Writes the settings file and the password file over and over through the settings
// store and the data file, as the settings window's OK does, until it is killed.
//   write_driver FOLDER          writes forever, printing the number of each round
//   write_driver FOLDER --once   one round, for the files to start from
//   write_driver FOLDER --check  reads both files back and prints what they hold
#include <cstdio>
#include <cstring>
#include <string>

#include "../support/folder_desktop.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "settings/data_file.h"
#include "settings/settings.h"

namespace {

class PrintedMessages : public bf::Messages {
 public:
  bf::MsgAnswer Show(const std::string& text, const std::string&, bf::MsgButtons,
                     bf::MsgIcon) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return bf::MsgAnswer::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argc > 2 ? argv[2] : "";
  bf::LocalFiles files;
  bf::IniProfile profile(files);
  PrintedMessages messages;
  bf::test::FolderDesktop desktop(argv[1]);
  bf::Settings settings;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile data(files, messages, settings, record, flags);
  bf::SettingsStore store(profile, files, messages, desktop, settings, data);
  settings.SettingsDir = store.GetWindowsDir();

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

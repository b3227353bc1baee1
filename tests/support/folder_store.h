// The settings store and its data file on the real files of one folder, wired as the
// saver wires them, for the programs that drive the store without a screen (the
// settings fuzzer, the kill test's writer). Header-only: the fuzz targets link the
// settings layer alone, not the virtual host.
#pragma once
#include <string>

#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "settings/data_file.h"
#include "settings/settings.h"
#include "support/folder_desktop.h"

namespace bf::test {

struct FolderStore {
  // messages: the caller's, since each program reports them its own way.
  FolderStore(const std::string& folder, Messages& messages)
      : desktop(folder),
        data(files, messages, settings, record, flags),
        store(profile, files, messages, desktop, settings, data) {
    settings.SettingsDir = store.SettingsFolder();
  }
  LocalFiles files;
  IniProfile profile{files};
  FolderDesktop desktop;
  Settings settings;
  DataRecord record;
  BackupFlags flags;
  DataFile data;
  SettingsStore store;
};

}  // namespace bf::test

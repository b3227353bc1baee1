// The image folder dialog opened on folders of many pictures, in the real window on
// whatever X server $DISPLAY names: from Open until the window is on screen and drawn
// (its lists laid out), beside one plain pass over the folder (the names read, no
// look-ups). Each figure is the median of a few runs with the folder in the cache.
// Prints one line per size; asserts nothing.
//
//   folder_dialog_bench COUNT...     e.g. 10 1000 10000 100000
//
// Output lines: "folder COUNT OPEN_MS PASS_US" (the pass in microseconds: a small
// folder's pass is far under a millisecond).
#include <dirent.h>

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/sel_dir.h"
#include "qt/forms/qt_forms.h"
#include "qt/saver/qt_platform.h"
#include "settings/data_file.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One pass over the folder: every name read, nothing looked up; microseconds.
double PassUs(const std::string& folder) {
  const auto t0 = Steady::now();
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  const double us = MsSince(t0) * 1000;
  if (n == 0) std::fprintf(stderr, "cannot read %s\n", folder.c_str());
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bf::qt::QtPlatform host;
  bf::Settings settings;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile data(host.files, host.messages, settings, record, flags);
  bf::SettingsStore store(host.profile, host.files, host.messages, host.desktop, settings, data);
  settings.SettingsDir = store.SettingsFolder();
  bf::ImageFolderDialog dialog(host.platform, store);

  const fs::path root = fs::temp_directory_path() / ("folder_bench_" + std::to_string(getpid()));
  for (int i = 1; i < argc; ++i) {
    const int count = std::atoi(argv[i]);
    const fs::path folder = root / std::to_string(count);
    fs::create_directories(folder);
    for (int k = 1; k <= count; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%06d.jpg", k);
      std::ofstream(folder / name);
    }
    settings.ImgDir = folder.string() + "/";
    std::vector<double> opens, passes;
    for (int run = 0; run < 4; ++run) {
      passes.push_back(PassUs(folder.string()));
      const auto t0 = Steady::now();
      dialog.Open();
      auto* form = dynamic_cast<bf::qt::QtForm*>(dialog.form());
      QDialog* window = form ? form->dialog() : nullptr;
      while (window && !(window->windowHandle() && window->windowHandle()->isExposed()) && MsSince(t0) < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // Drawn: the lists laid out and painted.
      if (window) window->repaint();
      const double ms = MsSince(t0);
      if (run > 0) opens.push_back(ms);  // the first one warms the cache
      dialog.Close();
      QCoreApplication::processEvents();
    }
    std::printf("folder %d %.2f %.1f\n", count, Median(opens), Median(passes));
    std::fflush(stdout);
    fs::remove_all(folder);
  }
  fs::remove_all(root);
  return 0;
}

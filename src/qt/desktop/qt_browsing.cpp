#include "qt/desktop/qt_browsing.h"

#include <QApplication>
#include <QDir>
#include <fstream>
#include <sstream>

namespace bf::qt {

std::string QtBrowsing::MountTable() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string QtBrowsing::HomeFolder() { return QDir::homePath().toStdString(); }

std::optional<FolderEntries> QtBrowsing::ReadFolder(const std::string& folder) {
  return ReadFolderEntries(folder);
}

void QtBrowsing::Beep() { QApplication::beep(); }

}  // namespace bf::qt

#include "qt/qt_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace bf::qt {

bool QtLauncher::Start(const std::string& program, const std::vector<std::string>& args) {
  QString prog = QString::fromStdString(program);
  if (!prog.contains('/')) {
    // Beside the program (a build), its private folder (an install: the programs it
    // starts stay off the users' PATH), the settings folder, then the PATH.
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList dirs = {here, QDir::cleanPath(here + "/" BF_PRIVATE_DIR_FROM_BIN),
                              QString::fromStdString(desktop_.SettingsFolder())};
    QString found;
    for (const QString& d : dirs) {
      QFileInfo fi(QDir(d).filePath(prog));
      if (fi.isFile() && fi.isExecutable()) {
        found = fi.absoluteFilePath();
        break;
      }
    }
    if (found.isEmpty()) found = QStandardPaths::findExecutable(prog);
    if (found.isEmpty()) return false;
    prog = found;
  }
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  // No shell: the argument list reaches the program as it stands.
  return QProcess::startDetached(prog, list);
}

}  // namespace bf::qt

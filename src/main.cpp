// Wires the real host to the saver and runs the process until its last window is gone.
#include <QApplication>
#include <QFileInfo>
#include <string>

#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_imaging.h"
#include "platform/qt/sdl_sound.h"
#include "startup/saver.h"

namespace {

// The settings dialog and the password check are not part of this build yet:
// configuration mode ends at once.
class NoDialogs : public bf::DialogHost {
 public:
  void OpenOptions() override {}
  bool OptionsLoaded() override { return false; }
  void CloseOptions() override {}
  void OpenPasswordCheck() override {}
  void ClosePasswordCheck() override {}
};

}  // namespace

int main(int argc, char** argv) {
  // Surfaces are in device pixels; the saver does its own twips arithmetic.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Brightfolio");

  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  const std::string program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();

  bf::qt::QtClock clock;
  bf::qt::QtPump pump(clock);
  bf::LocalFiles files;
  bf::IniProfile profile(files);
  bf::qt::QtMessages messages;
  bf::qt::QtDesktop desktop;
  bf::qt::QtLauncher launcher(desktop);
  bf::qt::QtSaverWindow window(pump, desktop, messages);
  bf::QtImaging imaging;
  bf::SdlSound sound;
  bf::Platform platform{clock, pump, profile, files, messages, launcher, desktop, window, imaging, sound};

  NoDialogs dialogs;
  bf::Saver saver(platform, dialogs, commandLine, program);
  bf::qt::OnTerminationSignal([&saver] { saver.Terminate(); });
  saver.Load();
  while (!saver.Finished()) pump.WaitForEvents();
  return 0;
}

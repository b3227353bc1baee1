// Wires the real host to the saver and runs the process until its last window is gone.
#include <malloc.h>

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <string>

#include "dialogs/saver_dialogs.h"
#include "platform/qt/qt_display.h"
#include "platform/qt/qt_platform.h"
#include "startup/saver.h"

int main(int argc, char** argv) {
  // Pictures and frame strips are big, short-lived buffers of changing sizes: keep
  // them out of the heap so that each one goes back to the system when freed,
  // instead of the heap growing with every size a slideshow has seen.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Surfaces are in device pixels; the saver does its own twips arithmetic.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (std::string display; !bf::qt::DisplayAnswers(display)) {
    std::fprintf(stderr, "brightfolio: cannot open display %s\n", display.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Brightfolio");

  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  const std::string program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();

  bf::qt::QtPlatform host;
  bf::RunState run;  // the saver's and the password check's
  bf::SaverDialogs dialogs;
  bf::Saver saver(host.platform, dialogs, run, commandLine, program);
  dialogs.Attach(host.platform, run, saver.store(), saver.dataFile());
  bf::qt::OnTerminationSignal([&saver, &host] {
    // A message box waits for its OK; the end must not.
    host.messages.DismissAll();
    saver.Terminate();
  });
  saver.Load();
  while (!saver.Finished()) host.pump.WaitForEvents();
  return 0;
}

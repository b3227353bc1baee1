// Wires the real host to the saver and runs the process until its last window is gone.
#include <malloc.h>

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/saver_dialogs.h"
#include "qt/qt_display.h"
#include "qt/qt_imaging.h"
#include "qt/qt_platform.h"
#include "startup/saver.h"

int main(int argc, char** argv) {
  // Pictures and frame strips are big, short-lived buffers of changing sizes: keep
  // them out of the heap so that each one goes back to the system when freed,
  // instead of the heap growing with every size a slideshow has seen.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // The Linux hosts' run switch, read before Qt takes the arguments it knows.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char* hostEnv = std::getenv("XSCREENSAVER_WINDOW");
  const bf::HostWindowSwitch hostWindow = bf::ParseHostWindowSwitch(
      args, hostEnv ? std::optional<std::string>(hostEnv) : std::nullopt);
  if (hostWindow.given && !hostWindow.problem.empty()) {
    std::fprintf(stderr, "brightfolio: %s\n", hostWindow.problem.c_str());
    return 1;
  }
  // The grab, the host's window and the window frames are X's: in a Wayland session
  // the program runs through XWayland, even where Qt could draw on Wayland itself.
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  if (std::string display; !bf::qt::DisplayAnswers(display)) {
    std::fprintf(stderr, "brightfolio: cannot open display %s\n", display.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Brightfolio");

  std::string commandLine;
  for (size_t i = 0; i < args.size(); ++i) commandLine += (i ? " " : "") + args[i];
  const std::string program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();

  bf::qt::QtPlatform host;
  if (hostWindow.given) {
    if (std::string problem; !host.window.UseHostWindow(hostWindow.windowId, problem)) {
      std::fprintf(stderr, "brightfolio: %s\n", problem.c_str());
      return 1;
    }
    // Nobody can answer a box there: the host holds the keyboard and the pointer.
    // What a box would say goes to standard error, as the host expects of its savers.
    host.messages.DismissAll();
  }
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
  if (bf::QtThreadStartFailures() > 0) {
    // Qt's application object would wait for ever for the work of a thread it could
    // not start: the run is over, end here.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

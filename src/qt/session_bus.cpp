#include "qt/session_bus.h"

// Qt before Xlib: Xlib's macros (Status, Bool) break Qt's headers.
#include <QDBusConnection>
#include <QCoreApplication>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <X11/Xlib.h>

namespace bf::qt {

namespace {

std::string MachineId() {
  // Where D-Bus itself reads it, in its order.
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in >> id && !id.empty()) return id;
  }
  return {};
}

// A bus that `dbus-launch --autolaunch` started for this display owns a selection
// named after the user and the machine.
bool AutolaunchedBusOn(Display* d) {
  const passwd* pw = ::getpwuid(::getuid());
  const std::string machine = MachineId();
  if (!pw || !pw->pw_name || machine.empty()) return false;
  const std::string name = std::string("_DBUS_SESSION_BUS_SELECTION_") + pw->pw_name + "_" + machine;
  const Atom selection = XInternAtom(d, name.c_str(), True);
  return selection != None && XGetSelectionOwner(d, selection) != None;
}

}  // namespace

bool SessionBusThere() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  // The user's bus, as D-Bus looks for it when the address is not given: a socket of
  // the user's own.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    const std::string bus = std::string(run) + "/bus";
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) return true;
  }
  // Only without both: the one check that costs a connection to the display.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  const bool there = AutolaunchedBusOn(d);
  XCloseDisplay(d);
  return there;
}

NoSessionBusStarted::NoSessionBusStarted() {
  if (SessionBusThere()) {
    done_ = true;
    return;
  }
  // A path under a file is no place anyone can listen at.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
  kept_ = true;
}

void NoSessionBusStarted::Done() {
  if (done_) return;
  done_ = true;
  // Qt keeps the session bus connection of its first attempt, and D-Bus the address
  // it read then.
  if (QCoreApplication::instance()) QDBusConnection::sessionBus();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace bf::qt

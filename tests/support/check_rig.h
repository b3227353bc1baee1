// The password check dialog in a protected run on the virtual host, as the lock's tests
// find it (rigs derive from it and add how they enter a password).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "lock/password_check.h"
#include "lock/run_state.h"
#include "settings/settings.h"
#include "support/virtual_host.h"

namespace bf::test {

inline constexpr const char* kCheckPassword = "Secret1";

// The saver holds the grab, is on top and keeps the pointer hidden; the record holds
// kCheckPassword. With loginPassword the check asks the host's scripted login
// check instead, and the stored password must count for nothing.
struct CheckRigBase {
  explicit CheckRigBase(int16_t passProt = 1, bool loginPassword = false)
      : check{host.platform, run, data, loginPassword ? &host.login : nullptr} {
    data.Password = kCheckPassword;
    data.PassProt = passProt;
    data.LoginPassword = loginPassword;
    host.desktop.SetInputGrab(true);
    host.desktop.SetTopmost(true);
    host.desktop.cursorCount = -1;
  }
  VirtualForm& Chk() {
    VirtualForm* f = host.forms.Find("ChkPass");
    if (!f) throw std::runtime_error("the check dialog is not open");
    return *f;
  }
  VirtualForm* Msg() { return host.forms.Find("PassMsg"); }
  // Runs the event loop until virtual time has moved on by ms.
  void RunFor(int64_t ms) {
    bool reached = false;
    host.pump.At(host.clock.NowMs() + ms, [&] { reached = true; });
    while (!reached) host.pump.WaitForEvents();
  }

  VirtualHost host;
  RunState run;
  DataRecord data;
  PasswordCheck check;
};

}  // namespace bf::test

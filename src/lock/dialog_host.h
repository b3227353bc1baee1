// The windows start-up opens but does not own: the settings dialog and the password
// check. Start-up declares what it needs of them here; the dialogs' wiring provides
// it, so that start-up never includes the dialogs.
#pragma once

namespace bf {

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual void OpenOptions() = 0;
  virtual bool OptionsLoaded() = 0;
  virtual void CloseOptions() = 0;
  // Opens the password check, or brings it forward when it is open already.
  virtual void OpenPasswordCheck() = 0;
  virtual void ClosePasswordCheck() = 0;
};

}  // namespace bf

// Process-wide run state shared by the saver window, the effects and the password
// dialogs.
#pragma once
#include <cstdint>

namespace bf {

struct RunState {
  bool ExitRequested = false;
  bool PasswordDialogOpen = false;
  int16_t DisplayBitsPerPixel = 24;
  int16_t CurrentEffect = 0;
};

// The windows start-up opens but does not own: the settings dialog and the
// password check. The dialogs' wiring provides them.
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

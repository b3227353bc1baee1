// The about box About: the product's title with its version, the program icon and,
// between its two lines, what this build is made with. It changes no setting.
//
// The title is built at each opening from its design text, and each opening makes a
// fresh window, so however often it opens the version is shown once.
#pragma once
#include <brightfolio_version.h>

#include "platform/dialog_window.h"
#include "platform/forms.h"
#include "platform/host.h"

namespace bf {

// The program-wide version text, from the project's version.
inline constexpr const char* VersionText = kReleaseText;

const FormLayout& AboutLayout();

class AboutBox {
 public:
  // platform.forms must be set.
  explicit AboutBox(Platform& platform);

  // Opens the box, or brings it forward when it is open already.
  void Open();
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

 private:
  struct Controls {
    explicit Controls(Form& f) : title(f, "Label1"), okButton(f, "Ok") {}
    Control title, okButton;
  };
  void OnEvent(const FormEvent& e);

  DialogWindow<Controls> window_;
};

}  // namespace bf

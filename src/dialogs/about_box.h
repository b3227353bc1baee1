// The about box About: the product's title with its version, the program icon and,
// between its two lines, what this build is made with. It changes no setting.
//
// The title is built at each opening from its design text, and each opening makes a
// fresh window, so however often it opens the version is shown once.
#pragma once
#include <memory>

#include "platform/forms.h"
#include "platform/host.h"

namespace bf {

inline constexpr const char* VersionText = "V3.5C";

const FormLayout& AboutLayout();

class AboutBox {
 public:
  // platform.forms must be set.
  explicit AboutBox(Platform& platform);
  ~AboutBox();
  AboutBox(const AboutBox&) = delete;
  AboutBox& operator=(const AboutBox&) = delete;

  // Opens the box, or brings it forward when it is open already.
  void Open();
  void Close();
  bool IsOpen() const;

 private:
  void OnEvent(const FormEvent& e);

  Platform& p_;
  std::unique_ptr<Form> form_;
};

}  // namespace bf

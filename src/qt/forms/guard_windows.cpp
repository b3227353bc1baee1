#include "qt/forms/guard_windows.h"

#include "qt/forms/qt_forms.h"
#include "qt/forms/qt_messages.h"

namespace bf::qt {

namespace {

class FormsAndMessages : public GuardWindows {
 public:
  explicit FormsAndMessages(GrabHolder& grab)
      : messages_{grab}, forms_{[] { return static_cast<QWidget*>(nullptr); }, grab} {
    messages_.unmanaged = true;
    forms_.unmanaged = true;
  }
  Messages& messages() override { return messages_; }
  Forms& forms() override { return forms_; }
  void DismissAll() override { messages_.DismissAll(); }

 private:
  QtMessages messages_;
  QtForms forms_;
};

}  // namespace

std::unique_ptr<GuardWindows> MakeGuardFormsAndMessages(GrabHolder& grab) {
  return std::make_unique<FormsAndMessages>(grab);
}

}  // namespace bf::qt

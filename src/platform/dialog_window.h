// One dialog's window, as every dialog of the program keeps it: made afresh from its
// layout at each opening, so nothing typed or chosen at an earlier one survives;
// brought forward when opened while open; closed as its own close would, so the
// dialog's closing handler runs whoever closes it. Controls holds the controls the
// dialog's logic acts on, bound by role as the window is made: a layout that lacks
// one fails there, at the opening, and never inside an event handler later.
//
// A dialog that goes while its window is open lets the window go without its closing
// handler (the process is ending); the dialog wipes what must not outlive it first.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/forms.h"
#include "platform/host.h"

namespace bf {

// Controls: constructible from the Form it binds. who: the dialog, for the message
// when the platform has no forms.
template <class Controls>
class DialogWindow {
 public:
  DialogWindow(Platform& platform, const FormLayout& layout, const char* who)
      : forms_(platform.forms), layout_(layout) {
    if (!forms_) throw std::logic_error(std::string(who) + " needs the platform's forms");
  }
  ~DialogWindow() { Drop(); }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  bool IsOpen() const { return form_ && form_->IsOpen(); }

  // An open window comes forward: false. Otherwise a fresh one, its controls bound,
  // its events going to onEvent once it shows: true, and the caller loads and shows
  // it.
  bool OpenOrRaise(std::function<void(const FormEvent&)> onEvent) {
    if (IsOpen()) {
      form_->Raise();
      return false;
    }
    Drop();
    form_ = forms_->Create(layout_);
    controls_.emplace(*form_);
    form_->onEvent = std::move(onEvent);
    return true;
  }

  // Nothing when it is not open.
  void Close() {
    if (IsOpen()) form_->Close();
  }

  // Lets the window go without its closing handler: one that was made but is not to
  // be shown after all.
  void Drop() {
    controls_.reset();
    if (form_) form_->onEvent = nullptr;
    form_.reset();
  }

  // The window made last, open or not; only after an opening.
  Form& form() const { return *form_; }
  const Controls& controls() const { return *controls_; }
  // Null before the first opening.
  Form* get() const { return form_.get(); }

 private:
  Forms* forms_;
  const FormLayout& layout_;
  std::unique_ptr<Form> form_;
  std::optional<Controls> controls_;
};

}  // namespace bf

#include "support/virtual_forms.h"

#include <algorithm>
#include <stdexcept>

#include "support/virtual_host.h"

namespace bf::test {

namespace {

bool IsText(ControlKind k) {
  return k == ControlKind::TextBox || k == ControlKind::PasswordBox || k == ControlKind::ComboBox;
}

bool TakesFocus(ControlKind k) {
  return k != ControlKind::Label && k != ControlKind::Frame && k != ControlKind::Picture;
}

}  // namespace

VirtualForm::VirtualForm(VirtualForms& owner, FormLayout layout) : owner_(owner), layout_(std::move(layout)) {
  for (const ControlLayout& c : layout_.controls) {
    if (c.name.empty()) throw std::logic_error("form " + layout_.name + ": a control without a name");
    Control ctl{&c, IsText(c.kind) ? std::string() : c.caption, c.enabled, c.visible};
    if (!controls_.emplace(c.name, ctl).second)
      throw std::logic_error("form " + layout_.name + ": two controls named " + c.name);
  }
  owner_.live_.push_back(this);
  owner_.created.push_back(layout_.name);
}

VirtualForm::~VirtualForm() {
  std::erase(owner_.live_, this);
  if (open_ && owner_.desktop_.grabHolder == layout_.name) {
    owner_.desktop_.grabHolder.clear();
    owner_.desktop_.grabbed = false;
  }
}

VirtualForm::Control& VirtualForm::At(const std::string& name) {
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::logic_error("form " + layout_.name + " has no control " + name);
  return it->second;
}

const VirtualForm::Control& VirtualForm::At(const std::string& name) const {
  return const_cast<VirtualForm*>(this)->At(name);
}

void VirtualForm::Emit(const FormEvent& e) {
  if ((!open_ || closing_) && e.type != FormEvent::Type::Close) return;
  if (auto fn = onEvent) fn(e);
}

void VirtualForm::Show() {
  open_ = true;
  ++shows;
}

void VirtualForm::Close() {
  if (!open_ || closing_) return;
  closing_ = true;
  Emit({FormEvent::Type::Close, ""});
  closing_ = false;
  open_ = false;
  // A window that leaves the screen loses the grab it held (as X drops it).
  if (owner_.desktop_.grabHolder == layout_.name) {
    owner_.desktop_.grabHolder.clear();
    owner_.desktop_.grabbed = false;
  }
}

std::string VirtualForm::Text(const std::string& control) const { return At(control).text; }

void VirtualForm::SetText(const std::string& control, const std::string& text) {
  Control& c = At(control);
  c.selStart = Utf8Length(text);
  c.selLength = 0;
  if (c.text == text) return;
  // The old text is overwritten before it is let go: secrets typed here must not linger.
  std::fill(c.text.begin(), c.text.end(), '\0');
  c.text = text;
  if (IsText(c.layout->kind)) Emit({FormEvent::Type::Change, control});
}

bool VirtualForm::Enabled(const std::string& control) const { return At(control).enabled; }

void VirtualForm::SetEnabled(const std::string& control, bool on) {
  At(control).enabled = on;
  if (!on && focus_ == control) focus_.clear();
}

void VirtualForm::SetFocus(const std::string& control) {
  const Control& c = At(control);
  // As with real widgets, a control that cannot take the focus leaves it where it is.
  if (c.enabled && c.visible && TakesFocus(c.layout->kind)) focus_ = control;
}

void VirtualForm::Select(const std::string& control, int start, int length) {
  Control& c = At(control);
  if (!IsText(c.layout->kind)) throw std::logic_error("form " + layout_.name + ": " + control + " holds no text to select");
  const int n = Utf8Length(c.text);
  c.selStart = std::clamp(start, 0, n);
  c.selLength = std::clamp(length, 0, n - c.selStart);
}

bool VirtualForm::TakeInputGrab() {
  owner_.grabCalls.push_back(layout_.name);
  VirtualDesktop& d = owner_.desktop_;
  // Only a window on screen can be grabbed; another program's grab blocks it.
  if (!open_ || owner_.grabFails || (!d.grabAvailable && !d.grabbed)) return false;
  d.grabbed = true;
  d.grabHolder = layout_.name;
  return true;
}

bool VirtualForm::Type(const std::string& control, const std::string& text) {
  Control& c = At(control);
  if (!IsText(c.layout->kind)) throw std::logic_error("form " + layout_.name + ": cannot type into " + control);
  if (!Reachable(c)) return false;
  focus_ = control;
  SetText(control, text);
  return true;
}

bool VirtualForm::Click(const std::string& control) {
  Control& c = At(control);
  switch (c.layout->kind) {
    case ControlKind::Label:
    case ControlKind::Picture:
    case ControlKind::Frame:
    case ControlKind::TextBox:
    case ControlKind::PasswordBox:
    case ControlKind::HScrollBar:
      // The real host raises no Click for these either.
      throw std::logic_error("form " + layout_.name + ": " + control + " raises no Click");
    default: break;
  }
  if (!Reachable(c)) return false;
  if (TakesFocus(c.layout->kind)) focus_ = control;
  Emit({FormEvent::Type::Click, control});
  return true;
}

bool VirtualForm::PressKey(const std::string& control, int key, bool alt) {
  Control& c = At(control);
  if (!Reachable(c) || !TakesFocus(c.layout->kind)) return false;
  focus_ = control;
  Emit({FormEvent::Type::KeyDown, control, key, alt});
  return true;
}

bool VirtualForm::PressEnter() {
  if (!open_ || closing_) return false;
  Emit({FormEvent::Type::KeyDown, focus_, kKeyEnter, false});
  if (!open_) return true;
  if (!focus_.empty() && At(focus_).layout->kind == ControlKind::Button) return Click(focus_);
  for (const ControlLayout& s : layout_.controls)
    if (s.isDefault && Reachable(At(s.name))) {
      Emit({FormEvent::Type::Click, s.name});
      return true;
    }
  return true;
}

bool VirtualForm::Visible(const std::string& control) const { return At(control).visible; }

std::pair<int, int> VirtualForm::Selection(const std::string& control) const {
  const Control& c = At(control);
  return {c.selStart, c.selLength};
}

std::unique_ptr<Form> VirtualForms::Create(const FormLayout& layout) {
  return std::make_unique<VirtualForm>(*this, layout);
}

VirtualForm* VirtualForms::Find(const std::string& name) const {
  for (auto it = live_.rbegin(); it != live_.rend(); ++it)
    if ((*it)->layout().name == name && (*it)->IsOpen()) return *it;
  return nullptr;
}

}  // namespace bf::test

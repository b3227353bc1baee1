#include "support/virtual_forms.h"

#include <algorithm>
#include <stdexcept>

#include "support/virtual_host.h"

namespace bf::test {

namespace {

int Clamp(const ControlLayout& c, int value) {
  switch (c.kind) {
    case ControlKind::HScrollBar: return std::clamp(value, std::min(c.min, c.max), std::max(c.min, c.max));
    case ControlKind::CheckBox:
    case ControlKind::OptionButton: return value != 0 ? 1 : 0;
    default: return value;
  }
}

}  // namespace

VirtualForm::VirtualForm(VirtualForms& owner, FormLayout layout) : owner_(owner), layout_(std::move(layout)) {
  for (const ControlLayout& c : layout_.controls) {
    controls_.emplace(c.name, Control{.layout = &c,
                                      .text = HoldsText(c.kind) || HoldsItems(c.kind) ? std::string() : c.caption,
                                      .enabled = c.enabled,
                                      .visible = c.visible,
                                      .value = HoldsItems(c.kind) ? -1 : Clamp(c, c.value),
                                      .items = c.items,
                                      .place = c.twips,
                                      .picture = {}});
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
  return controls_.at(index_[name].name);
}

const VirtualForm::Control& VirtualForm::At(const std::string& name) const {
  return const_cast<VirtualForm*>(this)->At(name);
}

bool VirtualForm::Reachable(const Control& c) const {
  if (!open_ || closing_ || !c.enabled || !c.visible) return false;
  const ControlLayout* f = index_.FrameOf(*c.layout);
  return !f || Reachable(controls_.at(f->name));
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

std::string VirtualForm::Text(const std::string& control) const {
  const Control& c = At(control);
  if (c.layout->kind == ControlKind::HScrollBar) return std::to_string(c.value);
  if (HoldsItems(c.layout->kind) && !HoldsText(c.layout->kind))
    return c.value >= 0 && size_t(c.value) < c.items.size() ? c.items[size_t(c.value)] : std::string();
  return c.text;
}

void VirtualForm::SetText(const std::string& control, const std::string& text) {
  Control& c = At(control);
  const ControlKind k = c.layout->kind;
  if (k == ControlKind::HScrollBar) {
    SetValue(control, std::atoi(text.c_str()));
    return;
  }
  if (HoldsItems(k) && !HoldsText(k)) {
    // As the real list does: the item of that text becomes the selected one.
    auto it = std::find(c.items.begin(), c.items.end(), text);
    if (it != c.items.end()) c.value = int(it - c.items.begin());
    return;
  }
  c.selStart = Utf8Length(text);
  c.selLength = 0;
  if (c.text == text) return;
  // The old text is overwritten before it is let go: secrets typed here must not linger.
  std::fill(c.text.begin(), c.text.end(), '\0');
  c.text = text;
  if (HoldsText(k)) Emit({FormEvent::Type::Change, control});
}

bool VirtualForm::Enabled(const std::string& control) const { return At(control).enabled; }

void VirtualForm::SetEnabled(const std::string& control, bool on) {
  At(control).enabled = on;
  if (!focus_.empty() && !Reachable(At(focus_))) focus_.clear();
}

bool VirtualForm::Visible(const std::string& control) const { return At(control).visible; }

void VirtualForm::SetVisible(const std::string& control, bool on) {
  At(control).visible = on;
  if (!focus_.empty() && open_ && !Reachable(At(focus_))) focus_.clear();
}

bool VirtualForm::Showing(const std::string& control) const {
  const Control& c = At(control);
  if (!open_ || !c.visible) return false;
  const ControlLayout* f = index_.FrameOf(*c.layout);
  return !f || Showing(f->name);
}

int VirtualForm::Value(const std::string& control) const {
  index_.Require(control, HoldsValue, "holds no value");
  return At(control).value;
}

bool VirtualForm::Store(Control& c, int value) {
  value = Clamp(*c.layout, value);
  if (HoldsItems(c.layout->kind) && (value < -1 || value >= int(c.items.size()))) value = -1;
  if (c.value == value) return false;
  c.value = value;
  if (c.layout->kind == ControlKind::OptionButton && value == 1)
    for (auto& [name, other] : controls_)
      if (&other != &c && other.layout->kind == ControlKind::OptionButton && other.layout->frame == c.layout->frame)
        other.value = 0;
  return true;
}

void VirtualForm::SetValue(const std::string& control, int value) {
  index_.Require(control, HoldsValue, "holds no value");
  Control& c = At(control);
  if (Store(c, value) && c.layout->kind == ControlKind::HScrollBar) Emit({FormEvent::Type::Change, control});
}

std::vector<std::string> VirtualForm::Items(const std::string& control) const {
  index_.Require(control, HoldsItems, "holds no items");
  return At(control).items;
}

void VirtualForm::SetItems(const std::string& control, const std::vector<std::string>& items) {
  index_.Require(control, HoldsItems, "holds no items");
  Control& c = At(control);
  c.items = items;
  c.value = -1;
}

void VirtualForm::SetFocus(const std::string& control) {
  const Control& c = At(control);
  // As with real widgets, a control that cannot take the focus leaves it where it is.
  if (c.enabled && c.visible && TakesFocus(c.layout->kind)) focus_ = control;
}

void VirtualForm::Select(const std::string& control, int start, int length) {
  index_.Require(control, HoldsText, "holds no text to select");
  Control& c = At(control);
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

void VirtualForm::SetPicture(const std::string& control, const Surface& picture) {
  if (index_[control].kind != ControlKind::Picture) index_.Fail(control + " shows no picture");
  At(control).picture = picture;
}

const Surface& VirtualForm::Picture(const std::string& control) const {
  if (index_[control].kind != ControlKind::Picture) index_.Fail(control + " shows no picture");
  return At(control).picture;
}

void VirtualForm::SetPlace(const std::string& control, const Rect& twips) { At(control).place = twips; }

Rect VirtualForm::Place(const std::string& control) const { return At(control).place; }

void VirtualForm::SetBusy(bool on) {
  busy = on;
  busyCalls.push_back(on);
  if (on && onBusy) onBusy();
}

bool VirtualForm::Type(const std::string& control, const std::string& text) {
  index_.Require(control, HoldsText, "cannot be typed into");
  Control& c = At(control);
  if (!Reachable(c)) return false;
  focus_ = control;
  SetText(control, text);
  return true;
}

bool VirtualForm::TypeMore(const std::string& control, const std::string& text) {
  index_.Require(control, HoldsText, "cannot be typed into");
  Control& c = At(control);
  if (!Reachable(c)) return false;
  focus_ = control;
  // Selections count characters; the text is UTF-8.
  auto byteAt = [&c](int chars) {
    size_t i = 0;
    for (int n = 0; i < c.text.size(); ++i)
      if ((static_cast<unsigned char>(c.text[i]) & 0xC0) != 0x80 && n++ == chars) break;
    return i;
  };
  const size_t from = byteAt(c.selStart), to = byteAt(c.selStart + c.selLength);
  std::string typed = c.text.substr(0, from) + text + c.text.substr(to);
  const int caret = c.selStart + Utf8Length(text);
  SetText(control, typed);
  std::fill(typed.begin(), typed.end(), '\0');
  c.selStart = caret;
  return true;
}

bool VirtualForm::Click(const std::string& control) {
  // The real host raises no Click for the others either.
  index_.Require(control, RaisesClick, "raises no Click");
  Control& c = At(control);
  if (!Reachable(c)) return false;
  focus_ = control;
  if (c.layout->kind == ControlKind::CheckBox) Store(c, 1 - c.value);
  if (c.layout->kind == ControlKind::OptionButton) Store(c, 1);
  Emit({FormEvent::Type::Click, control});
  return true;
}

bool VirtualForm::Scroll(const std::string& control, int value) {
  if (index_[control].kind != ControlKind::HScrollBar) index_.Fail(control + " is no scroll bar");
  Control& c = At(control);
  if (!Reachable(c)) return false;
  focus_ = control;
  SetValue(control, value);
  return true;
}

bool VirtualForm::Choose(const std::string& control, int index) {
  index_.Require(control, HoldsItems, "holds no items");
  Control& c = At(control);
  if (!Reachable(c) || index < 0 || index >= int(c.items.size())) return false;
  focus_ = control;
  Store(c, index);
  Emit({FormEvent::Type::Click, control});
  return true;
}

bool VirtualForm::DoubleClick(const std::string& control, int index) {
  if (!Choose(control, index)) return false;
  Emit({FormEvent::Type::DblClick, control});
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

bool VirtualForm::PressEscape() {
  if (!open_ || closing_) return false;
  Emit({FormEvent::Type::KeyDown, focus_, kKeyEscape, false});
  if (!open_) return true;
  for (const ControlLayout& s : layout_.controls)
    if (s.isCancel && Reachable(At(s.name))) {
      Emit({FormEvent::Type::Click, s.name});
      return true;
    }
  return true;
}

void VirtualForm::CloseByUser() {
  if (layout_.closePresses.empty()) {
    Close();
    return;
  }
  if (open_ && !closing_ && Reachable(At(layout_.closePresses))) Emit({FormEvent::Type::Click, layout_.closePresses});
}

bool VirtualForm::Activate() {
  if (!open_ || closing_) return false;
  if (layout_.tellsActivation) Emit({FormEvent::Type::Activate, ""});
  return true;
}

std::vector<std::string> VirtualForm::TabOrder() const {
  std::vector<std::pair<int, std::string>> order;
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlLayout& c = layout_.controls[i];
    if (TakesFocus(c.kind) && Reachable(At(c.name)))
      order.emplace_back(c.tabIndex >= 0 ? c.tabIndex : 1000000 + int(i), c.name);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& o : order) names.push_back(o.second);
  return names;
}

bool VirtualForm::PressTab() {
  if (!open_ || closing_) return false;
  const std::vector<std::string> order = TabOrder();
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), focus_);
  focus_ = it == order.end() || it + 1 == order.end() ? order.front() : *(it + 1);
  return true;
}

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

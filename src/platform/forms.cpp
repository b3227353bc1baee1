/*
 * Tells what each kind of control can do, and checks a form's layout before controls are looked up
 * in it by name. The LayoutIndex constructor walks the controls once, filling a map from name to
 * list position; lookups that need a control go through IndexOf, which throws for an unknown name.
 * The index refers to the layout rather than copying it, so the layout must outlive it with its
 * control list unchanged.
 */
#include "platform/forms.h"

#include <stdexcept>
#include <utility>

namespace bf {

std::string WithoutMnemonic(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      // Both characters are used up here, so the second is not read as a mark: "A && &B" gives "A
      // & B". A lone '&' adds nothing, even at the end.
      out += '&';
      ++i;
    }
  }
  return out;
}

bool HoldsText(ControlKind k) {
  return k == ControlKind::TextBox || k == ControlKind::PasswordBox || k == ControlKind::ComboBox;
}

bool HoldsValue(ControlKind k) {
  switch (k) {
    case ControlKind::CheckBox:
    case ControlKind::OptionButton:
    case ControlKind::HScrollBar: return true;
    // A kind added to HoldsItems gets a value here and a Click in RaisesClick.
    default: return HoldsItems(k);
  }
}

bool HoldsItems(ControlKind k) {
  switch (k) {
    case ControlKind::ListBox:
    case ControlKind::DriveList:
    case ControlKind::FolderList:
    case ControlKind::FileList:
    case ControlKind::ComboBox: return true;
    default: return false;
  }
}

bool TakesFocus(ControlKind k) {
  switch (k) {
    case ControlKind::Label:
    case ControlKind::Frame:
    case ControlKind::Picture:
    case ControlKind::Line: return false;
    default: return true;
  }
}

bool RaisesClick(ControlKind k) {
  switch (k) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::OptionButton: return true;
    default: return HoldsItems(k);
  }
}

LayoutIndex::LayoutIndex(const FormLayout& layout) : layout_(layout) {
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlLayout& c = layout_.controls[i];
    if (c.name.empty()) Fail("a control without a name");
    if (!c.frame.empty()) {
      // The control's own name is not in the map yet, so it cannot sit in itself or a later frame.
      // Chains of frames therefore never loop, and InForm's walk ends.
      auto f = byName_.find(c.frame);
      if (f == byName_.end() || layout_.controls[f->second].kind != ControlKind::Frame)
        Fail(c.name + " sits in " + c.frame + ", which is no frame listed before it");
    }
    if (!byName_.emplace(c.name, i).second) Fail("two controls named " + c.name);
  }
}

void LayoutIndex::Fail(const std::string& what) const {
  throw std::logic_error("form " + layout_.name + ": " + what);
}

size_t LayoutIndex::IndexOf(const std::string& name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) Fail("no control " + name);
  return it->second;
}

const ControlLayout& LayoutIndex::operator[](const std::string& name) const {
  return layout_.controls[IndexOf(name)];
}

const ControlLayout* LayoutIndex::FrameOf(const ControlLayout& c) const {
  return c.frame.empty() ? nullptr : &(*this)[c.frame];
}

Rect LayoutIndex::InForm(const std::string& name) const {
  const ControlLayout* c = &(*this)[name];
  Rect r = c->twips;
  // With x 100 in a frame at 200, itself in one at 50, the result is 350.
  for (const ControlLayout* f = FrameOf(*c); f; f = FrameOf(*f)) {
    r.x += f->twips.x;
    r.y += f->twips.y;
  }
  return r;
}

Control::Control(Form& form, std::string name) : form_(&form), name_(std::move(name)) {
  // Only a pointer to the form is kept, so the form must outlive the Control.
  if (!form.Has(name_)) throw std::logic_error("a form without a control " + name_);
}

void LayoutIndex::Require(const std::string& name, bool (*holds)(ControlKind), const char* what) const {
  if (!holds((*this)[name].kind)) Fail(name + " " + what);
}

}  // namespace bf

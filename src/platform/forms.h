// Dialogs as data: a form is a list of controls (name, kind, caption, twips
// rectangle, initial state). The dialog logic binds the controls it acts on once,
// when it makes the form, each under a name that says its role (Control), and
// reacts to the form's events; the real host realises it with widgets, the virtual
// host keeps it in memory so tests drive it by name. A name that no control has is
// a programming error and fails loudly, at the binding: no event handler looks a
// control up by a name that could be missing.
//
// Both hosts keep one set of rules, so that a dialog behaves the same on either:
// - A value set from code raises Change, never Click: a scroll bar's or a text
//   box's change raises Change whoever made it; ticking a check box or selecting an
//   option button from code raises no Click (the logic runs its own handling).
// - Option buttons in one frame (or all outside frames) are one group: selecting one
//   clears the others.
// - Enabled and Visible are a control's own flags; a control inside a disabled or
//   hidden frame cannot be reached all the same.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/surface.h"

namespace bf {

enum class ControlKind {
  Label,
  TextBox,
  PasswordBox,  // a text box showing each character as "*"
  Button,
  CheckBox,
  OptionButton,
  Frame,
  HScrollBar,
  Picture,
  ListBox,
  DriveList,
  FolderList,
  FileList,
  ComboBox,
  Line,  // a straight line from (x, y) to (x + w, y + h) of the twips rectangle
};

// Colours as 0xAARRGGBB; 0 (no alpha) leaves the desktop's own colour.
inline constexpr uint32_t kNavy = 0xFF000080u;
inline constexpr uint32_t kLightGrey = 0xFFC0C0C0u;

struct ControlLayout {
  std::string name;
  ControlKind kind = ControlKind::Label;
  std::string caption{};  // '&' marks the mnemonic ("&&" is a plain '&')
  Rect twips{};           // left, top, width, height; inside a frame relative to it
  std::string frame{};    // the Frame it sits in, listed before it; empty: the form
  int value = 0;          // check box, option button: 0 or 1; scroll bar: its position
  bool enabled = true;
  bool visible = true;
  bool isDefault = false;  // Enter presses it
  bool isCancel = false;   // Escape presses it
  double fontPoints = 0;   // 0: the form's font
  bool bold = false;
  bool centred = false;
  bool wrap = false;
  int tabIndex = -1;
  std::string image{};  // a Picture's stock image by name ("password", "program"); the host draws its own
  uint32_t colour = 0;  // text of a label or frame caption, or a line's colour
  int lineWidth = 1;    // a Line's width in pixels at 96 DPI
  int min = 0, max = 32767, smallChange = 1, largeChange = 1;  // a scroll bar's range and steps
  std::vector<std::string> items{};  // a list's or combo box's items
  bool bordered = false;   // a label with a single border
  uint32_t backColour = 0;  // a label's background; 0: the form's
};

enum class FormBorder { FixedSingle, FixedDouble, Sizable };

struct FormLayout {
  std::string name;
  std::string caption;
  int32_t widthTw = 0, heightTw = 0;  // outer size
  FormBorder border = FormBorder::FixedSingle;
  bool controlMenu = false;
  bool minMaxButtons = false;
  bool whiteBackground = false;  // the same as backColour white
  bool stayOnTop = false;
  std::vector<ControlLayout> controls;
  uint32_t backColour = 0;
  double fontPoints = 0;  // the form's font size; 0: the desktop's
  // The button the window manager's close presses instead of closing the window, so
  // that the logic decides (and may ask first); empty: the window closes. Some window
  // managers give every window a close button, whatever the layout asks.
  std::string closePresses{};
  bool tellsActivation = false;  // raises Activate each time the window becomes active
  std::string icon{};  // the window's own icon, a stock image as a Picture names it; empty: none
};

struct FormEvent {
  // Activate: the window became the active one (also when it opens), for layouts
  // that ask for it.
  enum class Type { Click, DblClick, Change, KeyDown, Close, Activate } type = Type::Click;
  std::string control;  // empty for the form itself
  int key = 0;          // letters and digits as their upper-case character
  bool alt = false;
};

// Characters (code points) of a UTF-8 text: the unit of selections.
inline int Utf8Length(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// A caption as shown: the mnemonic marks taken out, "&&" left as one '&'.
std::string WithoutMnemonic(const std::string& caption);

// What each kind of control takes part in.
bool HoldsText(ControlKind k);   // typed into, selected in, raises Change
bool HoldsValue(ControlKind k);  // Value and SetValue apply
bool HoldsItems(ControlKind k);  // Items and SetItems apply
bool TakesFocus(ControlKind k);
bool RaisesClick(ControlKind k);

// A layout checked once and looked up by name; both hosts build their forms on it.
// Every control has a name, no name is used twice, a control's frame is a Frame
// listed before it. A broken layout, or a name the form does not have, throws
// std::logic_error naming the form.
class LayoutIndex {
 public:
  explicit LayoutIndex(const FormLayout& layout);
  LayoutIndex(const LayoutIndex&) = delete;
  LayoutIndex& operator=(const LayoutIndex&) = delete;

  const FormLayout& layout() const { return layout_; }
  const ControlLayout& operator[](const std::string& name) const;
  size_t IndexOf(const std::string& name) const;
  bool Has(const std::string& name) const { return byName_.count(name) != 0; }
  // The frame a control sits in, or null.
  const ControlLayout* FrameOf(const ControlLayout& c) const;
  // The control's rectangle in the form's twips, its frames' places added.
  Rect InForm(const std::string& name) const;
  // Throws when the control's kind does not hold what an operation needs.
  void Require(const std::string& name, bool (*holds)(ControlKind), const char* what) const;
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  const FormLayout& layout_;
  std::map<std::string, size_t> byName_;
};

class Form {
 public:
  virtual ~Form() = default;
  // Centred on the screen.
  virtual void Show() = 0;
  // Runs the Close event, then the window goes.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Raise() = 0;
  virtual bool Has(const std::string& control) const = 0;
  virtual std::string Text(const std::string& control) const = 0;
  virtual void SetText(const std::string& control, const std::string& text) = 0;
  virtual bool Enabled(const std::string& control) const = 0;
  virtual void SetEnabled(const std::string& control, bool on) = 0;
  virtual bool Visible(const std::string& control) const = 0;
  virtual void SetVisible(const std::string& control, bool on) = 0;
  // A check box's or option button's 0 or 1, a scroll bar's position, a list's
  // selected index (-1: none).
  virtual int Value(const std::string& control) const = 0;
  // A scroll bar's value is held to its range. Selecting an option button (1) clears
  // the others of its group.
  virtual void SetValue(const std::string& control, int value) = 0;
  virtual std::vector<std::string> Items(const std::string& control) const = 0;
  // Replaces a list's items; nothing is selected afterwards.
  virtual void SetItems(const std::string& control, const std::vector<std::string>& items) = 0;
  virtual void SetFocus(const std::string& control) = 0;
  virtual std::string Focused() const = 0;
  // start and length count characters, clamped to the text.
  virtual void Select(const std::string& control, int start, int length) = 0;
  // Takes the keyboard and pointer grab for this window; false when it cannot be had
  // now. A window not yet on screen takes it as soon as it is, unless another form
  // has asked for the grab since.
  virtual bool TakeInputGrab() = 0;
  // A Picture control shows the picture stretched over its rectangle; an empty one
  // shows nothing. The form keeps its own copy.
  virtual void SetPicture(const std::string& control, const Surface& picture) = 0;
  // Moves and sizes a control: twips as in the layout, inside its frame.
  virtual void SetPlace(const std::string& control, const Rect& twips) = 0;
  virtual Rect Place(const std::string& control) const = 0;
  // The hourglass over the window while on (shown at once, also when the caller then
  // blocks the event loop).
  virtual void SetBusy(bool on) = 0;
  // For a caller that keeps the event loop waiting while busy (a long decode): lets
  // the windows be drawn again where they need it (uncovered, moved), and takes no
  // input meanwhile.
  virtual void RedrawWhileBusy() = 0;

  std::function<void(const FormEvent&)> onEvent;
};

// One control of a form, bound by name when the dialog makes the form (a name the
// layout lacks throws std::logic_error there) and acted on through the form.
class Control {
 public:
  Control(Form& form, std::string name);
  const std::string& name() const { return name_; }
  // The event is this control's.
  bool Is(const FormEvent& e) const { return e.control == name_; }

  std::string Text() const { return form_->Text(name_); }
  void SetText(const std::string& text) const { form_->SetText(name_, text); }
  bool Enabled() const { return form_->Enabled(name_); }
  void SetEnabled(bool on) const { form_->SetEnabled(name_, on); }
  bool Visible() const { return form_->Visible(name_); }
  void SetVisible(bool on) const { form_->SetVisible(name_, on); }
  int Value() const { return form_->Value(name_); }
  void SetValue(int value) const { form_->SetValue(name_, value); }
  // A check box ticked, an option button selected.
  bool On() const { return Value() == 1; }
  void SetOn(bool on) const { SetValue(on ? 1 : 0); }
  std::vector<std::string> Items() const { return form_->Items(name_); }
  void SetItems(const std::vector<std::string>& items) const { form_->SetItems(name_, items); }
  void SetFocus() const { form_->SetFocus(name_); }
  void Select(int start, int length) const { form_->Select(name_, start, length); }
  void SetPicture(const Surface& picture) const { form_->SetPicture(name_, picture); }
  void SetPlace(const Rect& twips) const { form_->SetPlace(name_, twips); }
  Rect Place() const { return form_->Place(name_); }

 private:
  Form* form_;
  std::string name_;
};

class Forms {
 public:
  virtual ~Forms() = default;
  virtual std::unique_ptr<Form> Create(const FormLayout& layout) = 0;
};

}  // namespace bf

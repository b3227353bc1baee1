// Dialogs as data: a form is a list of controls (name, kind, caption, twips
// rectangle, initial state). The dialog logic works on the form by control name and
// reacts to its events; the real host realises it with widgets, the virtual host
// keeps it in memory so tests drive it by name. A name that no control has is a
// programming error and fails loudly.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"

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
};

struct ControlLayout {
  std::string name;
  ControlKind kind = ControlKind::Label;
  std::string caption{};  // '&' marks the mnemonic
  Rect twips{};           // left, top, width, height
  bool enabled = true;
  bool visible = true;
  bool isDefault = false;  // Enter presses it
  bool isCancel = false;   // Escape presses it
  int fontPoints = 0;      // 0: the form's font
  bool bold = false;
  bool centred = false;
  bool wrap = false;
  int tabIndex = -1;
  std::string image{};  // a Picture's stock image by name ("password"); the host draws its own
};

enum class FormBorder { FixedSingle, Sizable };

struct FormLayout {
  std::string name;
  std::string caption;
  int32_t widthTw = 0, heightTw = 0;  // outer size
  FormBorder border = FormBorder::FixedSingle;
  bool controlMenu = false;
  bool minMaxButtons = false;
  bool whiteBackground = false;
  bool stayOnTop = false;
  std::vector<ControlLayout> controls;
};

struct FormEvent {
  enum class Type { Click, Change, KeyDown, Close } type = Type::Click;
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

class Form {
 public:
  virtual ~Form() = default;
  // Centred on the screen.
  virtual void Show() = 0;
  // Runs the Close event, then the window goes.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Raise() = 0;
  virtual std::string Text(const std::string& control) const = 0;
  virtual void SetText(const std::string& control, const std::string& text) = 0;
  virtual bool Enabled(const std::string& control) const = 0;
  virtual void SetEnabled(const std::string& control, bool on) = 0;
  virtual void SetFocus(const std::string& control) = 0;
  virtual std::string Focused() const = 0;
  // start and length count characters, clamped to the text.
  virtual void Select(const std::string& control, int start, int length) = 0;
  // Takes the keyboard and pointer grab for this window; false when it cannot be had
  // now. A window not yet on screen takes it as soon as it is, unless another form
  // has asked for the grab since.
  virtual bool TakeInputGrab() = 0;

  std::function<void(const FormEvent&)> onEvent;
};

class Forms {
 public:
  virtual ~Forms() = default;
  virtual std::unique_ptr<Form> Create(const FormLayout& layout) = 0;
};

}  // namespace bf

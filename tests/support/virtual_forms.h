// Dialog forms kept in memory. A test drives a form by control name as a user would
// (types into a box, clicks a button or a check box, moves a scroll bar, picks a list
// item, presses a key on a control, closes the window) and reads back what the user
// would see (texts, values, enabled and visible state, focus, selection).
// The rules follow the real host where a dialog's logic could notice the difference:
// events only come from an open form and reach controls that are enabled and shown
// (with every frame around them), a text or scroll bar change raises Change whoever
// made it, a value set by code raises no Click, option buttons of one frame are one
// group, a closing form raises nothing but Close, and the input grab is one per
// display: a window takes it only while it is on screen, and loses it when it goes.
// A control name the form does not have throws std::logic_error.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"

namespace bf::test {

class VirtualDesktop;
class VirtualForms;

// Key codes the virtual forms send (the real host sends its toolkit's codes).
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyAlt = 18;

class VirtualForm : public Form {
 public:
  VirtualForm(VirtualForms& owner, FormLayout layout);
  ~VirtualForm() override;
  VirtualForm(const VirtualForm&) = delete;
  VirtualForm& operator=(const VirtualForm&) = delete;

  void Show() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void Raise() override { ++raises; }
  bool Has(const std::string& control) const override { return index_.Has(control); }
  std::string Text(const std::string& control) const override;
  void SetText(const std::string& control, const std::string& text) override;
  bool Enabled(const std::string& control) const override;
  void SetEnabled(const std::string& control, bool on) override;
  bool Visible(const std::string& control) const override;
  void SetVisible(const std::string& control, bool on) override;
  int Value(const std::string& control) const override;
  void SetValue(const std::string& control, int value) override;
  std::vector<std::string> Items(const std::string& control) const override;
  void SetItems(const std::string& control, const std::vector<std::string>& items) override;
  void SetFocus(const std::string& control) override;
  std::string Focused() const override { return focus_; }
  void Select(const std::string& control, int start, int length) override;
  bool TakeInputGrab() override;
  void SetPicture(const std::string& control, const Surface& picture) override;
  void SetPlace(const std::string& control, const Rect& twips) override;
  Rect Place(const std::string& control) const override;
  void SetBusy(bool on) override;
  void RedrawWhileBusy() override {
    ++redraws;
    if (onRedraw) onRedraw();
  }

  // The user. Each returns whether the action reached the control (the form open,
  // the control and its frames shown and enabled).
  bool Type(const std::string& control, const std::string& text);  // replaces the text
  // Typed at the caret, over the selection, as keys are.
  bool TypeMore(const std::string& control, const std::string& text);
  // Focus moves to the control; a check box flips, an option button is selected,
  // then Click.
  bool Click(const std::string& control);
  bool Scroll(const std::string& control, int value);  // drags a scroll bar's thumb
  bool Choose(const std::string& control, int index);  // clicks a list item
  bool DoubleClick(const std::string& control, int index);
  bool PressKey(const std::string& control, int key, bool alt = false);  // focus moves to it
  // Enter on the focused control: its KeyDown, then the focused button or else the
  // default button is pressed.
  bool PressEnter();
  // Escape: the focused control's KeyDown, then the cancel button, if any, is pressed.
  bool PressEscape();
  // Tab: the focus moves to the next reachable control in tab order.
  bool PressTab();
  // The window manager's close: presses the layout's closePresses button where it
  // names one (nothing when that cannot be reached), else closes.
  void CloseByUser();
  // The window becomes the active one again (another window before it closed): its
  // Activate, where the layout asks for it.
  bool Activate();

  // What a test reads.
  const FormLayout& layout() const { return layout_; }
  const LayoutIndex& index() const { return index_; }
  // Shown on screen: the control and every frame around it visible, the form open.
  bool Showing(const std::string& control) const;
  std::pair<int, int> Selection(const std::string& control) const;  // start, length
  // The controls Tab visits, in order.
  std::vector<std::string> TabOrder() const;
  // What a Picture control shows (empty: nothing).
  const Surface& Picture(const std::string& control) const;
  int shows = 0, raises = 0;
  bool busy = false;
  std::vector<bool> busyCalls;  // each SetBusy, in order
  // Runs at each SetBusy(true), after the pointer changed: what a test looks at while
  // the form is busy.
  std::function<void()> onBusy;
  int redraws = 0;
  // Runs at each RedrawWhileBusy: what the user does while the window waits.
  std::function<void()> onRedraw;

 private:
  struct Control {
    const ControlLayout* layout;
    std::string text;
    bool enabled, visible;
    int value = 0;
    std::vector<std::string> items;
    int selStart = 0, selLength = 0;
    Rect place;
    Surface picture;
  };
  Control& At(const std::string& name);
  const Control& At(const std::string& name) const;
  bool Reachable(const Control& c) const;
  void Emit(const FormEvent& e);
  // Sets a value within the control's range, an option clearing the others of its
  // group (platform/forms.h); true when it changed.
  bool Store(Control& c, int value);

  VirtualForms& owner_;
  FormLayout layout_;
  LayoutIndex index_{layout_};
  std::map<std::string, Control> controls_;
  std::string focus_;
  bool open_ = false, closing_ = false;
};

class VirtualForms : public Forms {
 public:
  explicit VirtualForms(VirtualDesktop& desktop) : desktop_(desktop) {}
  std::unique_ptr<Form> Create(const FormLayout& layout) override;
  // The open form of that name created last, or nullptr.
  VirtualForm* Find(const std::string& name) const;
  // Forms that exist (open or not) in order of creation.
  const std::vector<VirtualForm*>& live() const { return live_; }

  std::vector<std::string> created;    // form names, in order of creation
  std::vector<std::string> grabCalls;  // form names, one per TakeInputGrab call
  bool grabFails = false;              // a dialog's grab cannot be had

 private:
  friend class VirtualForm;
  VirtualDesktop& desktop_;
  std::vector<VirtualForm*> live_;
};

}  // namespace bf::test

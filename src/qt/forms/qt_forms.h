// Forms realised with Qt widgets. A form is a parentless, non-modal QDialog made
// transient for the saver window and, where the layout asks, kept above it, centred
// on the screen; its controls (made by qt_form_widgets, a frame's inside it) sit at
// their twips rectangles converted with the screen's logical DPI, grown where a
// caption needs more room (qt_form_placement), also once code has changed it. A fixed
// border gives a fixed size. An unmanaged form draws its own caption and border
// (own_frame) around the layout's area.
// Widget signals come back as form events: Click from buttons, check boxes, option
// buttons and lists, Change from text boxes and scroll bars, KeyDown from the control
// with the focus (before mnemonics and the default button see the key, as the
// dialogs' logic expects), Close from whatever closes the window. Tab follows the
// layout's tab order, Enter presses the default button, Escape the cancel button.
// A control name the layout does not have throws std::logic_error.
#pragma once
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "qt/lock/qt_grab.h"

class QDialog;
class QKeyEvent;
class QObject;
class QWidget;

namespace bf::qt {

class FormDialog;
class FormBridge;
struct Placement;

class QtForm : public Form {
 public:
  // owner: the window the form stays above, or null. unmanaged: no window manager
  // frames or moves it (the guard's windows, above its unmanaged covers).
  QtForm(const FormLayout& layout, QWidget* owner, bool unmanaged = false);
  ~QtForm() override;
  QtForm(const QtForm&) = delete;
  QtForm& operator=(const QtForm&) = delete;

  void Show() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void Raise() override;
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
  std::string Focused() const override;
  void Select(const std::string& control, int start, int length) override;
  bool TakeInputGrab() override;
  void SetPicture(const std::string& control, const Surface& picture) override;
  void SetPlace(const std::string& control, const Rect& twips) override;
  Rect Place(const std::string& control) const override;
  void SetBusy(bool on) override;
  void RedrawWhileBusy() override;

  // The realisation, for its own tests.
  QDialog* dialog() const;
  QWidget* client() const;
  QWidget* widget(const std::string& control) const;
  double dpiX() const { return dpiX_; }
  double dpiY() const { return dpiY_; }

 private:
  friend class FormDialog;
  friend class FormBridge;
  friend class QtForms;
  QWidget* At(const std::string& control) const;
  void Build();
  // Puts every widget at its place, each parent's controls after the parent's own.
  void Place();
  // Moves each frame's caption clear of the controls laid over it.
  void ClearFrameCaptions(const std::vector<const ControlLayout*>& members,
                          const std::vector<Placement>& places);
  void Emit(const FormEvent& e);
  // A key on watched object o; true when the key is used up.
  bool OnKey(QObject* o, QKeyEvent* k);
  void OnExposed();
  // The window manager minimised the window (openbox minimises a dialog with the
  // window it belongs to): it comes back at once, with the grab if it held it.
  void OnMinimised();
  void GrabWhenExposed();

  FormLayout layout_;
  LayoutIndex index_{layout_};
  QPointer<QWidget> owner_;
  bool unmanaged_ = false;
  QPointer<FormDialog> dialog_;
  // Where the controls stand: the dialog, or inside the frame an unmanaged one draws.
  QPointer<QWidget> client_;
  FormBridge* bridge_ = nullptr;  // a child of the dialog
  std::map<std::string, QPointer<QWidget>> widgets_;
  double dpiX_ = 96, dpiY_ = 96;
  bool open_ = false, closing_ = false;
  // The key last told at its shortcut check, so its key press is not told again.
  struct SeenKey {
    int key = 0;
    unsigned long timestamp = 0;
    bool used = false;
    bool valid = false;
  } seen_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A grab asked for before the window was on screen, and the form of all the
  // QtForms' forms that asked last.
  bool grabWanted_ = false;
  bool framed_ = false;  // the frame hints were set again once on screen
  std::shared_ptr<QtForm*> grabTurn_;
  GrabHolder* grab_ = nullptr;
};

class QtForms : public Forms {
 public:
  // owner: asked at each Create for the window the forms stay above (the saver
  // window once it exists); may return null.
  QtForms(std::function<QWidget*()> owner, GrabHolder& grab)
      : owner_(std::move(owner)), grab_(&grab) {}
  explicit QtForms(std::function<QWidget*()> owner = {}) : owner_(std::move(owner)) {}
  std::unique_ptr<Form> Create(const FormLayout& layout) override;
  // The forms made from now on are unmanaged (see QtForm).
  bool unmanaged = false;

 private:
  std::function<QWidget*()> owner_;
  GrabHolder* grab_ = nullptr;
  GrabHolder ownGrab_;  // for forms made without the host's
  std::shared_ptr<QtForm*> grabTurn_ = std::make_shared<QtForm*>(nullptr);
};

}  // namespace bf::qt

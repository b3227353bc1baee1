#include "qt/forms/qt_forms.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QProxyStyle>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/geometry.h"
#include "qt/forms/qt_form_placement.h"
#include "qt/forms/qt_form_widgets.h"
#include "qt/forms/own_frame.h"
#include "qt/forms/x11_frame.h"
#include "qt/lock/x11_heads.h"

namespace bf::qt {

// The dialog window: its own close routes (the window manager, Escape, reject) all
// become the form's Close, so the logic's closing handler runs whatever closes it.
class FormDialog : public QDialog {
 public:
  QtForm* form = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (form && form->open_ && !form->closing_ && !form->layout_.closePresses.empty()) {
      // The logic closes the window, or keeps it.
      e->ignore();
      if (auto* b = qobject_cast<QAbstractButton*>(form->At(form->layout_.closePresses)); b && b->isEnabled())
        b->click();
      return;
    }
    if (form && form->open_) form->Close();
    e->accept();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && form &&
        form->open_)
      form->OnMinimised();
    QDialog::changeEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      // Escape presses the cancel button where the layout names one, else nothing.
      if (form)
        for (const ControlLayout& c : form->layout_.controls)
          if (c.isCancel)
            if (auto* b = qobject_cast<QAbstractButton*>(form->widgets_[c.name].data());
                b && b->isEnabled())
              b->click();
      e->accept();
      return;
    }
    QDialog::keyPressEvent(e);
  }
  void reject() override {
    if (form && form->open_)
      form->Close();
    else
      QDialog::reject();
  }
};

// Carries widget signals and watched keys to the form while it exists.
class FormBridge : public QObject {
 public:
  explicit FormBridge(QObject* parent) : QObject(parent) {}
  QtForm* form = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!form) return false;
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)
      return form->OnKey(o, static_cast<QKeyEvent*>(e));
    if (e->type() == QEvent::Expose) form->OnExposed();
    if (e->type() == QEvent::WindowActivate && o == form->dialog() && form->layout_.tellsActivation)
      form->Emit({FormEvent::Type::Activate, ""});
    return false;
  }
};

namespace {

// Password boxes show each character as "*", whatever the style's own mark is.
class StarEchoStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// UTF-16 index of the character (code point) at position chars.
int Utf16Index(const QString& s, int chars) {
  int i = 0;
  for (int n = 0; n < chars && i < s.size(); ++n) i += s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
  return i;
}

QLineEdit* LineEditOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
  return nullptr;
}

FrameParts FrameOf(const FormLayout& layout) {
  // A window whose close the logic routes to a button offers the window manager's
  // close (Alt+F4) even without a control menu: the logic has an answer for it, and a
  // window manager that keeps to the hints (metacity) would otherwise give no way to
  // close it but its own buttons.
  const bool close = layout.controlMenu || !layout.closePresses.empty();
  return {close, layout.minMaxButtons, layout.border == FormBorder::Sizable};
}

}  // namespace

QtForm::QtForm(const FormLayout& layout, QWidget* owner, bool unmanaged)
    : layout_(layout), owner_(owner), unmanaged_(unmanaged) {
  Build();
}

QtForm::~QtForm() {
  *alive_ = false;
  if (grabTurn_ && *grabTurn_ == this) *grabTurn_ = nullptr;
  if (bridge_) bridge_->form = nullptr;
  if (dialog_) {
    dialog_->form = nullptr;
    dialog_->hide();
    // Later: this may run inside one of the dialog's own events.
    dialog_->deleteLater();
  }
}

void QtForm::Build() {
  QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    dpiX_ = std::round(screen->logicalDotsPerInchX());
    dpiY_ = std::round(screen->logicalDotsPerInchY());
  }

  dialog_ = new FormDialog;
  dialog_->form = this;
  bridge_ = new FormBridge(dialog_);
  bridge_->form = this;

  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (layout_.controlMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (layout_.minMaxButtons) flags |= Qt::WindowMinMaxButtonsHint;
  if (layout_.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (unmanaged_) flags |= Qt::BypassWindowManagerHint;
  dialog_->setWindowFlags(flags);
  dialog_->setWindowTitle(Q(layout_.caption));
  if (!layout_.icon.empty()) dialog_->setWindowIcon(StockIcon(layout_.icon, dialog_->style()));
  dialog_->setSizeGripEnabled(false);
  const uint32_t back = layout_.backColour >> 24 ? layout_.backColour : layout_.whiteBackground ? 0xFFFFFFFFu : 0;
  if (back) {
    QPalette pal = dialog_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(back));
    dialog_->setPalette(pal);
    dialog_->setAutoFillBackground(true);
  }
  if (layout_.fontPoints > 0) {
    QFont f = dialog_->font();
    f.setPointSizeF(layout_.fontPoints);
    dialog_->setFont(f);
  }
  // The window manager's frame comes on top of this: every control lies well inside
  // the outer size, so nothing is cut off. With no window manager the window draws a
  // frame of its own around the same area.
  const QSize size(TwipsToPixels(layout_.widthTw, dpiX_), TwipsToPixels(layout_.heightTw, dpiY_));
  QMargins frame;
  if (unmanaged_) {
    frame = DrawOwnFrame(dialog_, dpiY_).Margins();
    client_ = new QWidget(dialog_);
    client_->setGeometry(QRect(QPoint(frame.left(), frame.top()), size));
  } else {
    client_ = dialog_.data();
  }
  if (layout_.border == FormBorder::Sizable)
    dialog_->resize(size.grownBy(frame));
  else
    dialog_->setFixedSize(size.grownBy(frame));
  dialog_->installEventFilter(bridge_);

  bool anyPassword = false;
  std::vector<std::pair<int, QWidget*>> tabOrder;
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlLayout& c = layout_.controls[i];
    FormBridge* b = bridge_;
    const ControlSink sink{bridge_, [b, name = c.name](FormEvent::Type t) {
                             if (b->form) b->form->Emit({t, name});
                           }};
    QWidget* parent = c.frame.empty() ? client_.data() : widgets_.at(c.frame).data();
    QWidget* w = MakeWidget(c, parent, dpiX_, sink);
    anyPassword |= c.kind == ControlKind::PasswordBox;
    w->setEnabled(c.enabled);
    w->setVisible(c.visible);
    widgets_[c.name] = w;
    // Keys reach the innermost widget with the focus (a combo box's own edit line).
    w->installEventFilter(bridge_);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(bridge_);
    if (w->focusPolicy() != Qt::NoFocus)
      tabOrder.emplace_back(c.tabIndex >= 0 ? c.tabIndex : 1000000 + int(i), w);
  }
  // A label's mnemonic takes the focus to the control after it in the layout: a
  // label takes no focus itself, and its row stands just before the box it names.
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlLayout& c = layout_.controls[i];
    if (c.kind != ControlKind::Label || WithoutMnemonic(c.caption) == c.caption) continue;
    for (size_t j = i + 1; j < layout_.controls.size(); ++j)
      if (TakesFocus(layout_.controls[j].kind)) {
        if (auto* l = qobject_cast<QLabel*>(widgets_[c.name].data())) l->setBuddy(widgets_[layout_.controls[j].name]);
        break;
      }
  }
  Place();
  std::stable_sort(tabOrder.begin(), tabOrder.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < tabOrder.size(); ++i)
    QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
  if (anyPassword) {
    // Made after the widgets, so the dialog deletes it after them.
    auto* star = new StarEchoStyle;
    star->setParent(dialog_);
    for (const ControlLayout& c : layout_.controls)
      if (c.kind == ControlKind::PasswordBox) widgets_[c.name]->setStyle(star);
  }
}

void QtForm::Place() {
  // The form's own controls first, then each frame's, frames in layout order: a
  // frame has its final width before its controls are fitted into it.
  std::vector<std::string> parents{""};
  for (const ControlLayout& c : layout_.controls)
    if (c.kind == ControlKind::Frame) parents.push_back(c.name);
  for (const std::string& parent : parents) {
    std::vector<const ControlLayout*> members;
    std::vector<Placement> places;
    for (const ControlLayout& c : layout_.controls) {
      if (c.frame != parent) continue;
      QWidget* w = widgets_.at(c.name);
      if (c.kind == ControlKind::Line) {
        const QRect r = PixelRect(c.twips, dpiX_, dpiY_);
        static_cast<LineWidget*>(w)->SetEnds(r.topLeft(), r.topLeft() + QPoint(r.width(), r.height()));
        continue;
      }
      members.push_back(&c);
      places.push_back({PixelRect(c.twips, dpiX_, dpiY_), CaptionNeed(c, w),
                        c.kind == ControlKind::Button || (c.kind == ControlKind::Label && c.centred),
                        c.kind == ControlKind::Label});
      if (CaptionWraps(w)) places.back().wrappedHeight = [w](int width) { return WrappedHeight(w, width); };
    }
    const int width = parent.empty() ? client_->width() : widgets_.at(parent)->width();
    FitCaptions(places, width);
    for (size_t i = 0; i < members.size(); ++i) {
      QWidget* w = widgets_.at(members[i]->name);
      SetCaptionWrapped(w, places[i].wrapped);
      w->setGeometry(places[i].rect);
      // Controls laid over a frame (a button on its lower edge) stay above it.
      if (members[i]->kind == ControlKind::Frame) w->lower();
    }
    ClearFrameCaptions(members, places);
  }
}

void QtForm::ClearFrameCaptions(const std::vector<const ControlLayout*>& members,
                                const std::vector<Placement>& places) {
  // A control laid over a frame's top edge (the program icon over the effects frame,
  // where the caption's blanks leave room in narrower fonts than today's) would hide
  // the caption's first letters: the caption moves right, clear of it.
  const int gap = std::max(1, TwipsToPixels(30, dpiX_));
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i]->kind != ControlKind::Frame) continue;
    QWidget* frame = widgets_.at(members[i]->name);
    ShiftFrameCaption(frame, 0);
    const QRect text = FrameCaptionText(frame).translated(frame->pos());
    if (text.isEmpty()) continue;
    std::vector<QRect> over;
    for (size_t j = 0; j < members.size(); ++j)
      if (members[j]->kind != ControlKind::Frame && !widgets_.at(members[j]->name)->isHidden() &&
          places[j].rect.intersects(text))
        over.push_back(places[j].rect);
    std::sort(over.begin(), over.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    int start = text.x();
    for (const QRect& r : over)
      if (r.intersects(QRect(start, text.y(), text.width(), text.height()))) start = r.right() + 1 + gap;
    ShiftFrameCaption(frame, start - text.x());
  }
}

void QtForm::SetPicture(const std::string& control, const Surface& picture) {
  const ControlLayout& c = index_[control];
  if (c.kind != ControlKind::Picture) index_.Fail(control + " shows no picture");
  auto* label = qobject_cast<QLabel*>(At(control));
  if (!label) return;
  if (picture.empty()) {
    label->clear();
    return;
  }
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels().data()), picture.width(),
                     picture.height(), int(picture.width() * sizeof(uint32_t)), QImage::Format_RGB32);
  // Scaled here, smoothly, rather than by the label's fast stretch; copied, since the
  // surface is the caller's.
  const qreal ratio = label->devicePixelRatioF();
  const QSize size = label->size().isEmpty() ? image.size() : label->size() * ratio;
  QPixmap pm = QPixmap::fromImage(
      image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy());
  pm.setDevicePixelRatio(ratio);
  label->setScaledContents(true);
  label->setPixmap(pm);
}

void QtForm::SetPlace(const std::string& control, const Rect& twips) {
  layout_.controls[index_.IndexOf(control)].twips = twips;
  Place();
  // A picture keeps its pixels; the label stretches them to the new size.
}

Rect QtForm::Place(const std::string& control) const { return index_[control].twips; }

void QtForm::SetBusy(bool on) {
  if (!dialog_) return;
  if (on)
    dialog_->setCursor(Qt::WaitCursor);
  else
    dialog_->unsetCursor();
  FlushWindowSystem();
}

void QtForm::RedrawWhileBusy() {
  // The clicks and keys wait for the end, as they would behind an hourglass.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QDialog* QtForm::dialog() const { return dialog_.data(); }

QWidget* QtForm::client() const { return client_.data(); }

QWidget* QtForm::widget(const std::string& control) const { return At(control); }

QWidget* QtForm::At(const std::string& control) const {
  const ControlLayout& c = index_[control];
  auto it = widgets_.find(c.name);
  return it == widgets_.end() ? nullptr : it->second.data();
}

void QtForm::Emit(const FormEvent& e) {
  // A form raises events only while it is open (a delayed mnemonic click may land
  // after it closed), and nothing but Close while closing.
  if ((!open_ || closing_) && e.type != FormEvent::Type::Close) return;
  if (auto fn = onEvent) fn(e);
}

void QtForm::Show() {
  if (!dialog_) return;
  QWidget* owner = owner_ ? owner_->window() : nullptr;
  dialog_->winId();  // the native window, so it can be made transient now
  SetFrameParts(dialog_->windowHandle(), FrameOf(layout_));
  framed_ = false;
  if (QWindow* w = dialog_->windowHandle()) {
    w->removeEventFilter(bridge_);
    w->installEventFilter(bridge_);
  }
  if (owner && owner->windowHandle() && dialog_->windowHandle())
    dialog_->windowHandle()->setTransientParent(owner->windowHandle());
  // A window of nobody's opens on the monitor the user is at (a head only Xinerama
  // tells of included).
  const QPoint at = QCursor::pos();
  QScreen* screen = owner ? owner->screen() : QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  std::optional<QRect> head;
  if (!owner && screen && !screen->geometry().contains(at))
    for (const QRect& h : XineramaHeads())
      if (h.contains(at)) head = h;
  if (screen) {
    const QRect g = head ? *head : screen->geometry();
    const QSize s = dialog_->frameGeometry().size();
    dialog_->move(g.x() + (g.width() - s.width()) / 2, g.y() + (g.height() - s.height()) / 2);
  }
  open_ = true;
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void QtForm::Close() {
  if (!open_ || closing_) return;
  closing_ = true;
  auto alive = alive_;
  Emit({FormEvent::Type::Close, ""});
  if (!*alive) return;
  closing_ = false;
  open_ = false;
  grabWanted_ = false;
  if (dialog_) dialog_->hide();
}

void QtForm::Raise() {
  if (!dialog_ || !open_) return;
  dialog_->raise();
  dialog_->activateWindow();
}

std::string QtForm::Text(const std::string& control) const {
  QWidget* w = At(control);
  return w ? TextOf(w).toStdString() : std::string();
}

void QtForm::SetText(const std::string& control, const std::string& text) {
  QWidget* w = At(control);
  if (!w) return;
  SetTextOf(w, Q(text));
  // A caption set by code gets the room it needs, as one from the layout does, and
  // a shorter one gives it back.
  if (CaptionNeed(index_[control], w).isValid()) Place();
}

// The control's own flags, as the model has them; Qt's isEnabled and isVisible
// also answer for the frames around it and the window.
bool QtForm::Enabled(const std::string& control) const {
  QWidget* w = At(control);
  return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void QtForm::SetEnabled(const std::string& control, bool on) {
  if (QWidget* w = At(control)) w->setEnabled(on);
}

bool QtForm::Visible(const std::string& control) const {
  QWidget* w = At(control);
  return w && !w->isHidden();
}

void QtForm::SetVisible(const std::string& control, bool on) {
  if (QWidget* w = At(control)) w->setVisible(on);
}

int QtForm::Value(const std::string& control) const {
  index_.Require(control, HoldsValue, "holds no value");
  QWidget* w = At(control);
  return w ? ValueOf(w) : 0;
}

void QtForm::SetValue(const std::string& control, int value) {
  index_.Require(control, HoldsValue, "holds no value");
  if (QWidget* w = At(control)) SetValueOf(w, value);
}

std::vector<std::string> QtForm::Items(const std::string& control) const {
  index_.Require(control, HoldsItems, "holds no items");
  QWidget* w = At(control);
  return w ? ItemsOf(w) : std::vector<std::string>{};
}

void QtForm::SetItems(const std::string& control, const std::vector<std::string>& items) {
  index_.Require(control, HoldsItems, "holds no items");
  if (QWidget* w = At(control)) SetItemsOf(w, items);
}

void QtForm::SetFocus(const std::string& control) {
  // A widget of a window that is not active yet gets the focus when it becomes so.
  if (QWidget* w = At(control)) w->setFocus(Qt::OtherFocusReason);
}

std::string QtForm::Focused() const {
  if (!dialog_) return {};
  for (QWidget* f = dialog_->focusWidget(); f && f != dialog_; f = f->parentWidget())
    for (const auto& [name, w] : widgets_)
      if (w == f) return name;
  return {};
}

void QtForm::Select(const std::string& control, int start, int length) {
  index_.Require(control, HoldsText, "holds no text to select");
  QLineEdit* e = LineEditOf(At(control));
  if (!e) return;
  const QString t = e->text();
  const int from = Utf16Index(t, std::max(0, start));
  const int to = Utf16Index(t, std::max(0, start) + std::max(0, length));
  e->setSelection(from, to - from);
}

bool QtForm::OnKey(QObject* o, QKeyEvent* k) {
  if (!dialog_ || !open_ || closing_) return false;
  // Only where the key lands: a key a control passes on to the dialog was told already.
  QWidget* focus = dialog_->focusWidget();
  std::string control;
  if (o == dialog_.data()) {
    if (focus && focus != dialog_) return false;
  } else {
    if (o != focus) return false;
    control = Focused();
  }
  const bool shortcutCheck = k->type() == QEvent::ShortcutOverride;
  // Qt may check one key press for shortcuts more than once before delivering it.
  if (seen_.valid && seen_.key == k->key() && seen_.timestamp == k->timestamp()) {
    if (!shortcutCheck) seen_.valid = false;
    if (seen_.used) k->accept();
    return seen_.used;
  }
  // Told at the shortcut check, the first sight of a key press: a key that closes the
  // form must close it before the key works a mnemonic or the default button.
  const bool alt = (k->modifiers() & Qt::AltModifier) || k->key() == Qt::Key_Alt;
  auto alive = alive_;
  Emit({FormEvent::Type::KeyDown, control, k->key(), alt});
  if (!*alive) return true;
  const bool used = !open_;
  if (shortcutCheck) seen_ = {k->key(), k->timestamp(), used, true};
  if (used) k->accept();
  return used;
}

bool QtForm::TakeInputGrab() {
  if (!dialog_ || !open_) return false;
  if (grabTurn_) *grabTurn_ = this;
  QWindow* w = dialog_->windowHandle();
  if (!w) return false;
  if (!w->isExposed()) {
    // X grabs only a window on screen, and the window manager maps it a moment after
    // the show: the grab follows as soon as the window is exposed.
    grabWanted_ = true;
    w->removeEventFilter(bridge_);
    w->installEventFilter(bridge_);
    return false;
  }
  grabWanted_ = false;
  // Never released here: an ungrab would release the whole process's grab, the
  // saver's included. Hiding the window lets X drop the grab it held.
  const bool ok = grab_ ? grab_->Take(w) : (w->setKeyboardGrabEnabled(true) && w->setMouseGrabEnabled(true));
  dialog_->raise();
  dialog_->activateWindow();
  return ok;
}

void QtForm::OnExposed() {
  QWindow* w = dialog_ ? dialog_->windowHandle() : nullptr;
  if (!w || !w->isExposed()) return;
  if (!framed_) {
    framed_ = true;
    SetFrameParts(w, FrameOf(layout_));
  }
  if (grabWanted_) GrabWhenExposed();
}

void QtForm::OnMinimised() {
  QWindow* w = dialog_ ? dialog_->windowHandle() : nullptr;
  // Unmapped, the window has lost the grab X gave it: it takes it again on screen.
  if (grab_ && grab_->Holds(w)) {
    grabWanted_ = true;
    if (grabTurn_) *grabTurn_ = this;
  }
  QPointer<FormDialog> d = dialog_;
  QTimer::singleShot(0, d, [d] {
    if (!d || !d->form || !d->form->open_) return;
    d->setWindowState(d->windowState() & ~Qt::WindowMinimized);
    d->show();
    d->raise();
    d->activateWindow();
  });
}

void QtForm::GrabWhenExposed() {
  QWindow* w = dialog_ ? dialog_->windowHandle() : nullptr;
  if (!w || !open_ || closing_ || !w->isExposed()) return;
  // Only the window the logic asked last: an older request must not take the grab
  // from a window shown since.
  if (grabTurn_ && *grabTurn_ != this) {
    grabWanted_ = false;
    return;
  }
  TakeInputGrab();
}

std::unique_ptr<Form> QtForms::Create(const FormLayout& layout) {
  auto form = std::make_unique<QtForm>(layout, owner_ ? owner_() : nullptr, unmanaged);
  form->grabTurn_ = grabTurn_;
  form->grab_ = grab_ ? grab_ : &ownGrab_;
  return form;
}

}  // namespace bf::qt

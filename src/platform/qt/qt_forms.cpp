#include "platform/qt/qt_forms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/geometry.h"
#include "platform/qt/x11_frame.h"

namespace bf::qt {

// The dialog window: its own close routes (the window manager, Escape, reject) all
// become the form's Close, so the logic's closing handler runs whatever closes it.
class FormDialog : public QDialog {
 public:
  QtForm* form = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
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
  return {layout.controlMenu, layout.minMaxButtons, layout.border == FormBorder::Sizable};
}

QIcon StockImage(const std::string& name, QStyle* style) {
  if (name == "password") {
    QIcon icon = QIcon::fromTheme("dialog-password", QIcon::fromTheme("system-lock-screen"));
    return icon.isNull() ? style->standardIcon(QStyle::SP_MessageBoxWarning) : icon;
  }
  if (name == "information") return style->standardIcon(QStyle::SP_MessageBoxInformation);
  if (name == "warning") return style->standardIcon(QStyle::SP_MessageBoxWarning);
  return QIcon::fromTheme(Q(name));
}

}  // namespace

QtForm::QtForm(const FormLayout& layout, QWidget* owner) : layout_(layout), owner_(owner) {
  for (const ControlLayout& c : layout_.controls) {
    if (c.name.empty()) throw std::logic_error("form " + layout_.name + ": a control without a name");
    if (!controlLayouts_.emplace(c.name, &c).second)
      throw std::logic_error("form " + layout_.name + ": two controls named " + c.name);
  }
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
  auto px = [this](int32_t tw, bool x) { return RoundHalfEven(tw * (x ? dpiX_ : dpiY_) / 1440.0); };

  dialog_ = new FormDialog;
  dialog_->form = this;
  bridge_ = new FormBridge(dialog_);
  bridge_->form = this;

  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (layout_.controlMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (layout_.minMaxButtons) flags |= Qt::WindowMinMaxButtonsHint;
  if (layout_.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  dialog_->setWindowFlags(flags);
  dialog_->setWindowTitle(Q(layout_.caption));
  dialog_->setSizeGripEnabled(false);
  if (layout_.whiteBackground) {
    QPalette pal = dialog_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    dialog_->setPalette(pal);
    dialog_->setAutoFillBackground(true);
  }
  // The window manager's frame comes on top of this: every control lies well inside
  // the outer size, so nothing is cut off.
  const QSize size(px(layout_.widthTw, true), px(layout_.heightTw, false));
  if (layout_.border == FormBorder::FixedSingle)
    dialog_->setFixedSize(size);
  else
    dialog_->resize(size);
  dialog_->installEventFilter(bridge_);

  bool anyPassword = false;
  std::vector<std::pair<int, QWidget*>> tabOrder;
  for (size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlLayout& c = layout_.controls[i];
    const std::string name = c.name;
    FormBridge* b = bridge_;
    auto send = [b, name](FormEvent::Type t) {
      return [b, name, t] {
        if (b->form) b->form->Emit({t, name});
      };
    };
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::Label: {
        auto* l = new QLabel(dialog_);
        l->setTextFormat(Qt::PlainText);
        l->setText(Q(c.caption));
        l->setWordWrap(c.wrap);
        l->setAlignment((c.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Picture: {
        auto* l = new QLabel(dialog_);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (!c.image.empty()) {
          const QIcon icon = StockImage(c.image, dialog_->style());
          if (!icon.isNull()) l->setPixmap(icon.pixmap(px(480, true), px(480, false)));
        }
        w = l;
        break;
      }
      case ControlKind::TextBox:
      case ControlKind::PasswordBox: {
        auto* e = new QLineEdit(dialog_);
        if (c.kind == ControlKind::PasswordBox) {
          e->setEchoMode(QLineEdit::Password);
          anyPassword = true;
        }
        QObject::connect(e, &QLineEdit::textChanged, bridge_, send(FormEvent::Type::Change));
        w = e;
        break;
      }
      case ControlKind::Button: {
        auto* p = new QPushButton(Q(c.caption), dialog_);
        p->setDefault(c.isDefault);
        QObject::connect(p, &QAbstractButton::clicked, bridge_, send(FormEvent::Type::Click));
        w = p;
        break;
      }
      case ControlKind::CheckBox: {
        auto* x = new QCheckBox(Q(c.caption), dialog_);
        QObject::connect(x, &QAbstractButton::clicked, bridge_, send(FormEvent::Type::Click));
        w = x;
        break;
      }
      case ControlKind::OptionButton: {
        auto* r = new QRadioButton(Q(c.caption), dialog_);
        QObject::connect(r, &QAbstractButton::clicked, bridge_, send(FormEvent::Type::Click));
        w = r;
        break;
      }
      case ControlKind::Frame: {
        auto* g = new QGroupBox(Q(c.caption), dialog_);
        w = g;
        break;
      }
      case ControlKind::HScrollBar: {
        auto* s = new QScrollBar(Qt::Horizontal, dialog_);
        QObject::connect(s, &QScrollBar::valueChanged, bridge_, send(FormEvent::Type::Change));
        w = s;
        break;
      }
      case ControlKind::ComboBox: {
        auto* cb = new QComboBox(dialog_);
        QObject::connect(cb, &QComboBox::activated, bridge_, send(FormEvent::Type::Click));
        w = cb;
        break;
      }
      case ControlKind::ListBox:
      case ControlKind::DriveList:
      case ControlKind::FolderList:
      case ControlKind::FileList: {
        auto* lw = new QListWidget(dialog_);
        QObject::connect(lw, &QListWidget::itemSelectionChanged, bridge_, send(FormEvent::Type::Click));
        w = lw;
        break;
      }
    }
    if (c.fontPoints > 0 || c.bold) {
      QFont f = w->font();
      if (c.fontPoints > 0) f.setPointSize(c.fontPoints);
      f.setBold(c.bold);
      w->setFont(f);
    }
    QRect r(px(c.twips.x, true), px(c.twips.y, false), px(c.twips.w, true), px(c.twips.h, false));
    if (c.kind == ControlKind::Label && !c.wrap) {
      // The layouts were measured with narrower fonts than today's desktops have: a
      // one-line label grows to show its whole text (about its centre when centred),
      // staying inside the form.
      const QSize need = w->sizeHint();
      if (need.width() > r.width()) {
        const int grow = need.width() - r.width();
        r.setLeft(r.left() - (c.centred ? grow / 2 : 0));
        r.setWidth(need.width());
        if (r.right() >= size.width()) r.moveRight(size.width() - 1);
        if (r.left() < 0) r.moveLeft(0);
      }
      if (need.height() > r.height()) r.setHeight(need.height());
    }
    w->setGeometry(r);
    w->setEnabled(c.enabled);
    w->setVisible(c.visible);
    if (c.kind == ControlKind::Frame) w->lower();
    widgets_[name] = w;
    // Keys reach the innermost widget with the focus (a combo box's own edit line).
    w->installEventFilter(bridge_);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(bridge_);
    if (w->focusPolicy() != Qt::NoFocus)
      tabOrder.emplace_back(c.tabIndex >= 0 ? c.tabIndex : 1000000 + int(i), w);
  }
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

QDialog* QtForm::dialog() const { return dialog_.data(); }

QWidget* QtForm::widget(const std::string& control) const { return At(control); }

const ControlLayout& QtForm::LayoutOf(const std::string& control) const {
  auto it = controlLayouts_.find(control);
  if (it == controlLayouts_.end()) throw std::logic_error("form " + layout_.name + " has no control " + control);
  return *it->second;
}

QWidget* QtForm::At(const std::string& control) const {
  LayoutOf(control);
  auto it = widgets_.find(control);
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
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect g = screen->geometry();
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
  QString t;
  if (auto* e = qobject_cast<QLineEdit*>(w))
    t = e->text();
  else if (auto* l = qobject_cast<QLabel*>(w))
    t = l->text();
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    t = b->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    t = g->title();
  else if (auto* c = qobject_cast<QComboBox*>(w))
    t = c->currentText();
  else if (auto* lw = qobject_cast<QListWidget*>(w))
    t = lw->currentItem() ? lw->currentItem()->text() : QString();
  else if (auto* s = qobject_cast<QScrollBar*>(w))
    t = QString::number(s->value());
  return t.toStdString();
}

void QtForm::SetText(const std::string& control, const std::string& text) {
  QWidget* w = At(control);
  const QString t = Q(text);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);  // also drops the box's undo history
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(w))
    c->setCurrentText(t);
  else if (auto* s = qobject_cast<QScrollBar*>(w))
    s->setValue(t.toInt());
  else if (auto* lw = qobject_cast<QListWidget*>(w)) {
    const auto found = lw->findItems(t, Qt::MatchExactly);
    if (!found.isEmpty()) lw->setCurrentItem(found.first());
  }
}

bool QtForm::Enabled(const std::string& control) const {
  QWidget* w = At(control);
  return w && w->isEnabled();
}

void QtForm::SetEnabled(const std::string& control, bool on) {
  if (QWidget* w = At(control)) w->setEnabled(on);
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
  QLineEdit* e = LineEditOf(At(control));
  if (!e) throw std::logic_error("form " + layout_.name + ": " + control + " holds no text to select");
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
  auto form = std::make_unique<QtForm>(layout, owner_ ? owner_() : nullptr);
  form->grabTurn_ = grabTurn_;
  form->grab_ = grab_ ? grab_ : &ownGrab_;
  return form;
}

}  // namespace bf::qt

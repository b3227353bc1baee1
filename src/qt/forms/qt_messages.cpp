#include "qt/forms/qt_messages.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "qt/forms/own_frame.h"

namespace bf::qt {

namespace {

// Takes the grab from the window below once the box is on screen, and gives it back
// while the box is still there.
class GrabbingBox : public QMessageBox {
 public:
  GrabbingBox(QWidget* parent, GrabHolder& grab) : QMessageBox(parent), grab_(grab) {
    // Qt closes a box through its buttons without done(): the click comes first.
    connect(this, &QMessageBox::buttonClicked, this, [this] { HandBack(); });
  }

  // Before exec: remember who holds the grab now, and watch for the box's exposure.
  void Arm() {
    from_ = grab_.window;
    fromBase_ = !from_ && grab_.baseHolds;
    if (!from_ && !fromBase_) return;
    winId();
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
  }

  void done(int r) override {
    HandBack();
    QMessageBox::done(r);
  }

 protected:
  // Whatever else closed it (the window manager): the grab goes back all the same.
  void hideEvent(QHideEvent* e) override {
    HandBack();
    QMessageBox::hideEvent(e);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Expose && o == windowHandle() && (from_ || fromBase_) &&
        !grab_.Holds(windowHandle()))
      grab_.Take(windowHandle());
    return QMessageBox::eventFilter(o, e);
  }

 private:
  void HandBack() {
    if (!grab_.Holds(windowHandle())) return;
    if (from_ ? !grab_.Take(from_) : !(fromBase_ && grab_.TakeBase())) grab_.window = nullptr;
  }

  GrabHolder& grab_;
  QPointer<QWindow> from_;
  bool fromBase_ = false;  // the guard's cover held it
};

}  // namespace

MsgAnswer QtMessages::Show(const std::string& text, const std::string& title, MsgButtons buttons,
                           MsgIcon icon) {
  if (forward) return forward->Show(text, title, buttons, icon);
  if (ending_) {
    // The program is ending: nobody is left to answer, and waiting would keep it up.
    std::fprintf(stderr, "brightfolio: %s\n", text.c_str());
    switch (buttons) {
      case MsgButtons::Ok: return MsgAnswer::Ok;
      case MsgButtons::YesNo:
      case MsgButtons::YesNoDefaultNo: return MsgAnswer::No;
      default: return MsgAnswer::Cancel;
    }
  }
  GrabbingBox box(parent, *grab_);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoDefaultNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MsgButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  // A short text makes a box too narrow for its own title beside the frame's
  // buttons: the window manager would cut it.
  // A spacer across the box's grid widens it without fixing the text's own width.
  const int titleWidth = QFontMetrics(QGuiApplication::font()).horizontalAdvance(box.windowTitle());
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(titleWidth + 160, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // Above the full-screen saver window, which stays on top; the guard's covers are
  // no window manager's, and neither may its boxes be.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (unmanaged) {
    box.setWindowFlags(box.windowFlags() | Qt::BypassWindowManagerHint);
    DrawOwnFrame(&box, box.logicalDpiY());
  }
  const bool hidden = QGuiApplication::overrideCursor() != nullptr;
  if (hidden) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  box.Arm();
  open_.emplace_back(&box);
  const int r = box.exec();
  std::erase_if(open_, [&box](const QPointer<QMessageBox>& b) { return !b || b == &box; });
  if (hidden) QGuiApplication::restoreOverrideCursor();
  switch (r) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    default: return MsgAnswer::Ok;
  }
}

void QtMessages::DismissAll() {
  ending_ = true;
  for (auto& b : std::vector<QPointer<QMessageBox>>(open_))
    if (b) {
      if (QAbstractButton* esc = b->escapeButton())
        esc->click();
      else
        b->done(QMessageBox::Cancel);
    }
}

}  // namespace bf::qt
